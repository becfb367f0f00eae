// The sheets' cards keep the width they ask for at every window size, from the smallest the
// window allows; the height follows the content.
#include "app/feedback.h"
#include "app/ui/feedback_sheet.h"
#include "app/ui/welcome_screen.h"
#include "app/welcome.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace vesk {
namespace {

// Both sheets share one fixture: the models are members, so they outlive every sheet built on them
// in the test body, and both are marked open before the first sheet is made.
class SheetCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable points at this test's own temporary folder, so the settings of whoever runs
        // the tests do not decide the outcome.
        qputenv("CLAUDE_CONFIG_DIR", QByteArray::fromStdString(home.path()));
        feedback.setOpen(true);
        welcome.setOpen(true);
    }
    void TearDown() override { qunsetenv("CLAUDE_CONFIG_DIR"); }

    test::TempDir home;
    Feedback feedback;
    Welcome welcome;
};

TEST_F(SheetCardTest, CardsKeepTheirWidthAtEveryWindowSize)
{
    const struct {
        const char* name;
        int width;
        // One signature serves both sheets, and each maker ignores the model it has no use for.
        // The caller owns the result.
        std::function<std::unique_ptr<SheetOverlay>(QWidget*, Feedback&, Welcome&)> make;
    } sheets[] = {
        {"feedback", 480,
         [](QWidget* host, Feedback& f, Welcome&) { return std::make_unique<FeedbackSheet>(host, f, QUrl()); }},
        {"welcome", 560,
         [](QWidget* host, Feedback&, Welcome& w) {
             return std::make_unique<WelcomeScreen>(host, w, WelcomeScreen::Actions{{}, {}, [] { return true; }});
         }},
    };
    for (const QSize window : {QSize(800, 680), QSize(1400, 900)}) {
        for (const auto& s : sheets) {
            SCOPED_TRACE(testing::Message() << s.name << " at " << window.width() << "×" << window.height());
            QWidget host;
            host.resize(window);
            host.show();
            // Declared after the host, so the sheet is destroyed first, while its host still
            // exists.
            const std::unique_ptr<SheetOverlay> sheet = s.make(&host, feedback, welcome);
            // The checks change the rows, and with them the card's height.
            if (auto* card = dynamic_cast<WelcomeScreen*>(sheet.get()))
                ASSERT_TRUE(test::waitFor([&] { return card->signedIn().has_value(); }));
            // One turn of the event loop lets posted layout requests run; without it the geometry
            // read next could be the one from before the rows changed.
            QTest::qWait(0);
            const QRect card = sheet->card()->geometry();
            EXPECT_EQ(card.width(), s.width);
            // For example, feedback in the 800 pixel window starts at (800 - 480) / 2 = 160, and
            // welcome in the 1400 one at 420.
            EXPECT_EQ(card.left(), (window.width() - s.width) / 2) << "centred";
            EXPECT_TRUE(QRect(QPoint(), window).contains(card));
            EXPECT_GE(card.height(), sheet->card()->layout()->totalMinimumSize().height()) << "the content fits";

            if (auto* form = dynamic_cast<FeedbackSheet*>(sheet.get())) {
                // The contact field's placeholder shows whole, inside the border and padding.
                const QLineEdit* contact = form->contactField();
                const double text = QFontMetricsF(contact->font()).horizontalAdvance(contact->placeholderText());
                // Both sides together take 2 * 13 = 26 pixels from the field's width.
                EXPECT_LE(text, contact->width() - 2 * (1 + 10 + 2)) << "placeholder clipped";
            }
        }
    }
}

} // namespace
} // namespace vesk
