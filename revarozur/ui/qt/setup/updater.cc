/*
 * Runs the update on a stack of three pages: a prompt, a page holding only a Back button, and a
 * progress page. Install starts the update tool with the manifest, and its standard output drives
 * the label and the bar. When the tool ends, a clean exit reboots the device and anything else
 * shows a failure with a Reboot button. After the prompt launches the settings activity, an
 * application-wide event filter swallows pointer events while the system still lists the settings
 * window.
 */
#include "revarozur/ui/qt/setup/updater.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

#include "revarozur/common/check.h"
#include "revarozur/ui/qt/hardware.h"
#include "revarozur/ui/qt/platform_settings.h"
#include "revarozur/ui/qt/setup/progress_output.h"

namespace {

// While the Wi-Fi picker may be up, pointer events ask the system whether it
// still is; answers are reused this long so a stream of moves stays cheap.
constexpr qint64 kWindowCheckIntervalMs = 250;

// Runs the configured reboot program with no arguments; its exit code is dropped.
void runReboot() {
  revarozur::run_shell(revarozur::shell_word(revarozur::platform_settings().reboot));
}

// Rules are picked by object name: every navBtn button shares the large dark style, and the
// Install button's own sheet overrides the colour.
const char kStyleSheet[] = R"(
  * {
    color: white;
    outline: none;
    font-family: Inter;
  }
  Updater {
    color: white;
    background-color: black;
  }
  QPushButton#navBtn {
    height: 160;
    font-size: 55px;
    font-weight: 400;
    border-radius: 10px;
    background-color: #333333;
  }
  QProgressBar {
    border: none;
    background-color: #292929;
  }
  QProgressBar::chunk {
    background-color: #364DEF;
  }
)";

}  // namespace

Updater::Updater(const QString& updater_path, const QString& manifest_path, QWidget* parent)
    : QStackedWidget(parent), updater(updater_path), manifest(manifest_path) {
  // Both paths must be non-empty.
  RZ_CHECK(updater.size());
  RZ_CHECK(manifest.size());

  // Prompt page.
  {
    prompt = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(prompt);
    layout->setContentsMargins(100, 250, 100, 100);

    QLabel* title = new QLabel("Update Required");
    title->setStyleSheet("font-size: 80px; font-weight: bold;");
    layout->addWidget(title);

    layout->addSpacing(75);

    QLabel* desc = new QLabel(
        "An operating system update is required. Connect your device to Wi-Fi for the fastest "
        "update experience. The download size is approximately 1GB.");
    desc->setWordWrap(true);
    desc->setStyleSheet("font-size: 65px;");
    layout->addWidget(desc);

    layout->addStretch();

    QHBoxLayout* buttons = new QHBoxLayout;
    buttons->setSpacing(30);
    layout->addLayout(buttons);

    QPushButton* connect = new QPushButton("Connect to Wi-Fi");
    connect->setObjectName("navBtn");
    // Launching sets launched_activity, which is what turns on the event filter's checks.
    QObject::connect(connect, &QPushButton::clicked, this, [] { HardwareOmbrik::launch_wifi(); });
    buttons->addWidget(connect);

    QPushButton* install = new QPushButton("Install");
    install->setObjectName("navBtn");
    install->setStyleSheet("background-color: #465BEA;");
    QObject::connect(install, &QPushButton::clicked, this, &Updater::installUpdate);
    buttons->addWidget(install);
  }

  // Page with only a way back to the prompt.
  {
    wifi = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(wifi);
    layout->setContentsMargins(100, 100, 100, 100);

    QPushButton* back = new QPushButton("Back");
    back->setObjectName("navBtn");
    back->setStyleSheet("padding-left: 60px; padding-right: 60px;");
    QObject::connect(back, &QPushButton::clicked, this, [this] { setCurrentWidget(prompt); });
    layout->addWidget(back, 0, Qt::AlignLeft);
  }

  // Progress page.
  {
    progress = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(progress);
    layout->setContentsMargins(150, 330, 150, 150);
    layout->setSpacing(0);

    // Replaced by each progress line's text, and by "Update failed" on failure.
    text = new QLabel("Loading...");
    // The tool's output is shown as it is, never interpreted as markup.
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet("font-size: 90px; font-weight: 600;");
    layout->addWidget(text, 0, Qt::AlignTop);

    layout->addSpacing(100);

    bar = new QProgressBar;
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->setFixedHeight(72);
    layout->addWidget(bar, 0, Qt::AlignTop);

    layout->addStretch();

    // Hidden until showFailure; after a clean run the reboot happens without it.
    reboot = new QPushButton("Reboot");
    reboot->setObjectName("navBtn");
    reboot->setStyleSheet("padding-left: 60px; padding-right: 60px;");
    QObject::connect(reboot, &QPushButton::clicked, this, [] { runReboot(); });
    layout->addWidget(reboot, 0, Qt::AlignLeft);
    reboot->setVisible(false);

    layout->addStretch();
  }

  addWidget(prompt);
  addWidget(wifi);
  addWidget(progress);
  setCurrentWidget(prompt);

  // Set on the stack so its rules reach every page added above.
  setStyleSheet(kStyleSheet);

  QObject::connect(&proc, &QProcess::readyReadStandardOutput, this, &Updater::readProgress);
  QObject::connect(&proc, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                   &Updater::updateFinished);
  // A tool that never starts sends no finish; fail instead of waiting forever.
  QObject::connect(&proc, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      qDebug() << "failed to start" << updater;
      showFailure();
    }
  });
}

// Shows the progress page first, so a failed start leaves its failure message there.
void Updater::installUpdate() {
  setCurrentWidget(progress);
  // Only stdout is read here; the tool's stderr passes straight to this process's stderr.
  proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc.start(updater, {"--swap", manifest}, QIODevice::ReadWrite);
}

void Updater::readProgress() {
  // One read may hold several lines, and only the last progress line's text stays on the label.
  for (const ProgressLine& line : parseProgressOutput(proc.readAllStandardOutput())) {
    if (line.is_progress) {
      text->setText(line.text);
      // The bar ignores values outside 0..100.
      if (line.value) bar->setValue(*line.value);
    } else {
      qDebug() << line.line;
    }
  }
  update();
}

void Updater::updateFinished(int exitCode, QProcess::ExitStatus exitStatus) {
  qDebug() << "finished with " << exitCode;
  // A crashed tool has no meaningful exit code: only a clean 0 is success.
  if (exitStatus == QProcess::NormalExit && exitCode == 0) {
    runReboot();
  } else {
    showFailure();
  }
}

// The bar keeps the last value progress gave it.
void Updater::showFailure() {
  text->setText("Update failed");
  reboot->show();
}

// Asks whether any layer in SurfaceFlinger's list names the settings package. grep exiting 0 means
// shown; any other result, a failed shell included, means gone.
bool Updater::settingsWindowShown() {
  // A negative answer ends the checks, so only a positive one is reused.
  if (window_shown && window_checked.isValid() && window_checked.elapsed() < kWindowCheckIntervalMs) {
    return true;
  }
  const std::string line = revarozur::shell_word(revarozur::platform_settings().dumpsys) +
      " SurfaceFlinger --list | grep -Fq 'com.android.settings'";
  window_shown = revarozur::run_shell(line) == 0;
  // Restarted on every real check, so the 250 ms count from the latest one.
  window_checked.start();
  return window_shown;
}

// After a launch, a MouseMove 100 ms after a positive check is swallowed at once. One at 300 ms
// runs the shell again, and a negative answer clears launched_activity, so later events pass with
// no further checks.
bool Updater::eventFilter(QObject* obj, QEvent* event) {
  static const QSet<QEvent::Type> filter_events = {QEvent::MouseButtonPress, QEvent::MouseMove,
                                                   QEvent::TouchBegin, QEvent::TouchUpdate,
                                                   QEvent::TouchEnd};
  // Other event types, key presses and button releases among them, always pass on.
  if (HardwareOmbrik::launched_activity && filter_events.contains(event->type())) {
    HardwareOmbrik::launched_activity = settingsWindowShown();
    // Touches meant for the settings window must not reach this screen.
    if (HardwareOmbrik::launched_activity) return true;
  }
  return QStackedWidget::eventFilter(obj, event);
}
