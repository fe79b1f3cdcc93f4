#include "support/TestMain.h"

#include <QMutex>

#include <cstdio>

namespace cvm::test {
namespace {

QtMessageHandler qtestHandler = nullptr;
QMutex failMutex;
bool warnedOutsideATest = false;

// What the test platforms say about themselves, not about the program: the offscreen platform has
// no window manager to size, raise or grab for, nor a tray; Chromium notes its own deprecations.
bool platformNoise(const QString &message)
{
    return message.startsWith(QLatin1String("This plugin does not support ")) ||
           message.startsWith(
               QLatin1String("QObject::connect: No such signal QPlatformNativeInterface::")) ||
           message.startsWith(QLatin1String("crbug/"));
}

// QTest's handler swallows a message the test announced and otherwise reports it; a warning
// armed as "fail on this" just before it arrives becomes a failure of the running test unless it
// was announced, because QTest looks at the announced ones first.
void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && !platformNoise(message)) {
        QMutexLocker lock(&failMutex);
        if (QTest::currentTestFunction())
            QTest::failOnWarning(message.toUtf8().constData());
        else
            warnedOutsideATest = true;
    }
    qtestHandler(type, context, message);
}

} // namespace

int exec(QObject *testObject, int argc, char **argv)
{
    QTest::qInit(testObject, argc, argv);
    qtestHandler = qInstallMessageHandler(handler);
    int result = QTest::qRun();
    QTest::qCleanup();
    if (warnedOutsideATest) {
        std::fputs("FAIL!  : a Qt warning arrived outside any test function\n", stderr);
        result = qMax(result, 1);
    }
    return result;
}

} // namespace cvm::test
