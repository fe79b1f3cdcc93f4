#pragma once

#include <QTest>

// Every suite's main: QTest's own, with one difference. A Qt warning that the test did not announce
// with QTest::ignoreMessage fails the test function it happened in, so that a fault the program
// only reports as a warning (a window reached by an unknown name, a broken connection, a layout
// set twice) cannot pass unseen. cvm_add_test refuses a suite that uses QTEST_MAIN instead.
namespace cvm::test {
int exec(QObject *testObject, int argc, char **argv);
} // namespace cvm::test

#define CVM_TEST_MAIN_WITH(TestObject, ...)                                                        \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return cvm::test::exec(&tc, argc, argv);                                                   \
    }

#define CVM_TEST_MAIN(TestObject) CVM_TEST_MAIN_WITH(TestObject, QTEST_MAIN_SETUP())
#define CVM_TEST_GUILESS_MAIN(TestObject)                                                          \
    CVM_TEST_MAIN_WITH(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
