/*
 * Splits one read of the update tool's output into lines, marking which carry a text and a
 * percentage.
 */
#include "revarozur/ui/qt/setup/progress_output.h"

#include <QStringList>
#include <climits>
#include <cmath>

QVector<ProgressLine> parseProgressOutput(QByteArray output) {
  const int nul = output.indexOf('\0');
  if (nul >= 0) output.truncate(nul);

  QVector<ProgressLine> lines;
  for (const QString& line : QString::fromUtf8(output).trimmed().split("\n")) {
    ProgressLine parsed;
    parsed.line = line;
    const QStringList parts = line.split(":");
    if (parts.size() == 2) {
      parsed.is_progress = true;
      parsed.text = parts[0];
      const double value = parts[1].toDouble();
      // Converting a value outside int's range would be undefined.
      if (std::isfinite(value) && value > INT_MIN && value < INT_MAX) {
        parsed.value = static_cast<int>(value);
      }
    }
    lines.push_back(parsed);
  }
  return lines;
}
