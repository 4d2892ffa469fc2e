// The desktop tests' one program: `shell_tests NAME [QtTest options]` runs the test object of NAME.cpp,
// with the application set up as QTEST_MAIN would and the modal watchdog running.
#include <QApplication>
#include <QtTest>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "modal_testing.h"

namespace korvandel::shell::testing {
namespace {

std::map<std::string, TestFactory>& Tests() {
    static std::map<std::string, TestFactory> tests;
    return tests;
}

// "…/tests/shell/wizard_test.cpp" -> "wizard_test"
std::string Stem(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

bool RegisterTest(const char* sourceFile, TestFactory make) {
    return Tests().emplace(Stem(sourceFile), std::move(make)).second;
}

}  // namespace korvandel::shell::testing

int main(int argc, char** argv) {
    using korvandel::shell::testing::Tests;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    auto test = argc > 1 ? Tests().find(argv[1]) : Tests().end();
    int skipped = 1;
    if (test == Tests().end() && Tests().size() == 1) {
        // A program of one test object (the modal guard's probe) takes QtTest's options alone.
        test = Tests().begin();
        skipped = 0;
    }
    if (test == Tests().end()) {
        std::fprintf(stderr, "usage: %s NAME [QtTest options]; NAME is one of:\n", argv[0]);
        for (const auto& [name, make] : Tests()) std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    korvandel::shell::testing::ModalWatchdog watchdog;
    const std::unique_ptr<QObject> object = test->second();
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 1 + skipped, argv + argc);
    return QTest::qExec(object.get(), static_cast<int>(args.size()), args.data());
}
