// korvandel: the desktop program. Started with exactly one argument that names an existing file, it
// opens that file as a single-volume database.
#include <QApplication>
#include <QTimer>

#include "common/messages.h"
#include "shell/app_folders.h"
#include "shell/main_window.h"
#include "shell/qt_ui_services.h"
#include "shell/settings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(korvandel::shell::kSettingsOrganization);
    QApplication::setApplicationName(korvandel::shell::kSettingsApplication);
    QApplication::setApplicationDisplayName(korvandel::msg::kAppTitle);

    // Other programs see that this one runs; a second instance runs all the same.
    const korvandel::shell::InstanceMarker marker;

    korvandel::shell::MainWindow window;
    window.show();

    if (const auto file = korvandel::shell::FileFromArguments(QApplication::arguments())) {
        QTimer::singleShot(0, &window, [&window, file = *file] {
            try {
                window.OpenFile(file);
            } catch (const std::exception& e) {
                window.Ui().ErrorBox(e.what(), korvandel::msg::kAppTitle);
            }
        });
    }
    return QApplication::exec();
}
