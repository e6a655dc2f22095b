#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// A skin changes the whole application: each test starts from the look the application had
// at start, whatever ran before it, so that the tests hold in any order and in one process.
class ResetApplicationLook : public ::testing::EmptyTestEventListener {
  public:
    ResetApplicationLook()
        : style_(QApplication::style()->name()), palette_(QApplication::palette()) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        qApp->setStyleSheet(QString());
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
    }

  private:
    QString style_;
    QPalette palette_;
};

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller picked a platform (QT_QPA_PLATFORM=xcb under Xvfb, say).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetApplicationLook);
    return RUN_ALL_TESTS();
}
