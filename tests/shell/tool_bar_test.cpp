// The tool bar on the common screen widths: at 1366 pixels every action stands as a button (icons, the
// captions as tool tips), none behind the overflow arrow; where the captions fit they are shown.
#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "shell/main_window.h"
#include "window_fixture.h"

using namespace korvandel;
using namespace korvandel::shell;
using korvandel::shell::testing::Fixture;

namespace {

// The shown actions whose buttons are hidden or cut off by the tool bar's edge, and whether the overflow
// arrow is up.
QStringList Unreachable(QToolBar* tools) {
    QStringList out;
    for (QAction* a : tools->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        QWidget* button = tools->widgetForAction(a);
        if (!button || !button->isVisible() || !tools->rect().contains(button->geometry())) out << a->objectName();
    }
    for (QToolButton* b : tools->findChildren<QToolButton*>("qt_toolbar_ext_button")) {
        if (b->isVisible()) out << "overflow arrow";
    }
    return out;
}

}  // namespace

class ToolBarTest : public QObject {
    Q_OBJECT
private slots:
    void everyActionIsAButtonAtCommonWidths();
};

void ToolBarTest::everyActionIsAButtonAtCommonWidths() {
    Fixture f;
    MainWindow window(f.setup);
    auto* tools = window.findChild<QToolBar*>("ActionToolBar1");
    QVERIFY(tools);
    struct Width {
        QSize size;
        Qt::ToolButtonStyle style;
    };
    // Down from the captions to icons and back: 1366 is wider than the window's own minimum.
    for (const Width& w : {Width{{1366, 768}, Qt::ToolButtonIconOnly}, Width{{1920, 1080}, Qt::ToolButtonTextOnly},
                           Width{{1366, 768}, Qt::ToolButtonIconOnly}}) {
        window.resize(w.size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.size(), w.size);
        QCOMPARE(tools->toolButtonStyle(), w.style);
        QTRY_VERIFY2(Unreachable(tools).isEmpty(), qPrintable(QString::number(w.size.width()) + ": " + Unreachable(tools).join(", ")));
    }
    // With icons the caption is the tool tip, without an access key; the menus show no icon.
    window.resize(1366, 768);
    QTRY_COMPARE(tools->toolButtonStyle(), Qt::ToolButtonIconOnly);
    int buttons = 0;
    for (QAction* a : tools->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        ++buttons;
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        QVERIFY(!a->isIconVisibleInMenu());
        auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(a));
        QCOMPARE(button->toolTip(), QString(a->text()).remove('&'));
    }
    QCOMPARE(buttons, 14);
    QCOMPARE(window.WindowActions().openSingle->toolTip(), QString("Open corrupted database"));
}

KORVANDEL_SHELL_TEST_MAIN(ToolBarTest)
#include "tool_bar_test.moc"
