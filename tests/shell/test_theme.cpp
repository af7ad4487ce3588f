// The state colours of both styles: text on every row fill, selected rows and
// card accents read well (WCAG 2 contrast).

#include "foundation/gamestate.h"
#include "shell/look/theme.h"

#include <QColor>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// WCAG 2 relative luminance of an sRGB colour.
double luminance(const QColor &color)
{
    // Linearises one sRGB channel in 0..1: values at or below 0.03928 scale linearly, and others
    // follow the 2.4 power curve, so 0.5 gives about 0.214.
    auto channel
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
        + 0.0722 * channel(color.blueF());
}

// Ratio from 1 for equal luminance up to 21 for black on white: (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(ThemeTest, ContrastOfTheKnownPairs)
{
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // Grey 0x77 sits just under the 4.5 text threshold, which checks the formula near the limit
    // that matters.
    EXPECT_NEAR(contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

TEST(ThemeTest, StateColoursReadWellInBothStyles)
{
    struct Pair
    {
        const char *what;
        QColor foreground;
        QColor background;
        double minimum; // 4.5 for text, 3 for a coloured mark beside text (WCAG 1.4.11)
    };
    // Exactly two styles are expected, and each is checked against its own colours.
    const QStringList styles = Theme::styleNames();
    ASSERT_EQ(styles.size(), 2);
    for (const QString &style : styles) {
        // From the calls below, the first flag marks a found row and the second an error, so
        // false,false gives the not-found fill and true,true the error fill.
        const Theme::RowColors notFound = Theme::rowColors(false, false, style);
        const Theme::RowColors error = Theme::rowColors(true, true, style);
        const QColor base = Theme::color(QStringLiteral("base"), style);
        ASSERT_TRUE(notFound.fill.isValid() && error.fill.isValid() && base.isValid());
        EXPECT_FALSE(Theme::rowColors(true, false, style).fill.isValid())
            << "found rows keep the view's own";
        EXPECT_NE(notFound.fill, error.fill) << style.toStdString();
        // Error wins over "not found", as the rows show it.
        EXPECT_EQ(Theme::rowColors(false, true, style).fill, error.fill);

        std::vector<Pair> pairs = {
            {"text on a row not in the catalogue", notFound.text, notFound.fill, 4.5},
            {"text on a row that could not be checked", error.text, error.fill, 4.5},
            {"text of a selected row", Theme::color(QStringLiteral("selectionText"), style),
             Theme::color(QStringLiteral("selection"), style), 4.5},
            {"text on a card", Theme::color(QStringLiteral("text"), style), base, 4.5},
        };
        // Adds one accent for each game state from 0 through Loading, each held to 3:1 against the
        // card base.
        for (int state = 0; state <= toInt(GameState::Loading); ++state) {
            const QColor accent = Theme::stateAccent(state, style);
            ASSERT_TRUE(accent.isValid()) << state;
            pairs.push_back({"card accent", accent, base, 3.0});
        }
        for (const Pair &p : pairs) {
            ASSERT_TRUE(p.foreground.isValid() && p.background.isValid()) << p.what;
            EXPECT_GE(contrast(p.foreground, p.background), p.minimum)
                << style.toStdString() << ": " << p.what << " " << p.foreground.name().toStdString()
                << " on " << p.background.name().toStdString();
        }
    }
    // A state number outside the range yields an invalid colour; this call relies on the default
    // style argument.
    EXPECT_FALSE(Theme::stateAccent(42).isValid());
}
