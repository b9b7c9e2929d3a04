// Reading the update tool's standard output: lines of a text, one ":" and a
// percentage; anything else is only worth logging.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

struct ProgressLine {
  // True for a line of exactly two ":"-separated pieces.
  bool is_progress = false;
  QString text;
  // The percentage truncated to an integer; none when it has no int value.
  std::optional<int> value;
  // The whole line, for the log.
  QString line;
};

// Splits one read of the tool's output into lines. The read ends at its
// first NUL byte; a line cut between two reads comes out as two lines.
QVector<ProgressLine> parseProgressOutput(QByteArray output);
