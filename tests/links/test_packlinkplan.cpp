/*
 * Checks how PackLinkPlan reads an entered link: which links count as numbered parts, which link
 * and base it keeps, how part links are built from a number, and which links count as web links.
 * Each test builds a plan with fromMainLink and reads its accessors back. The table-driven cases
 * attach the entered text to each failure so the failing row can be found.
 */
#include "links/packlinkplan.h"

#include <gtest/gtest.h>

namespace {

TEST(PackLinkPlan, NumberedOnlyForAnUnderscoreWithAtMostTwoDigitsBeforePkg)
{
    struct Case
    {
        const char *entered;
        const char *link; // without the query part
        // The base's first byte also decides the expected mode: when it is empty, isNumbered must
        // be false and firstCountLink must be -1; otherwise they must be true and 0.
        const char *base; // empty: single mode
    };
    // Example: "Game_3.pkg?token=a?b" loses everything from the first '?', then keeps "Game_" as
    // base because an underscore and one digit stand right before ".pkg".
    const Case cases[] = {
        {"http://h/Game_3.pkg?token=a?b", "http://h/Game_3.pkg", "http://h/Game_"},
        {"http://h/Game_12.pkg", "http://h/Game_12.pkg", "http://h/Game_"},
        {"http://h/Game_.pkg", "http://h/Game_.pkg", "http://h/Game_"},
        {"http://h/My_Game_v1_07.pkg", "http://h/My_Game_v1_07.pkg", "http://h/My_Game_v1_"},
        {"  https://h/Game_0.pkg\n", "https://h/Game_0.pkg", "https://h/Game_"},
        // Part 100 and up: the three digits are part of the name.
        {"http://h/Game_100.pkg", "http://h/Game_100.pkg", ""},
        {"http://h/Game_ab.pkg", "http://h/Game_ab.pkg", ""},
        {"http://h/Game_1.rar", "http://h/Game_1.rar", ""},
        {"http://h/Game1.pkg", "http://h/Game1.pkg", ""},
        // Only the first ".pkg" counts, and only what stands right before it.
        {"http://h/a.pkg/b_1.pkg", "http://h/a.pkg/b_1.pkg", ""},
        {"http://h/dir_1/Game.pkg", "http://h/dir_1/Game.pkg", ""},
        {"http://h/Game_1.pkg?x=_2.pkg", "http://h/Game_1.pkg", "http://h/Game_"},
        {".pkg", ".pkg", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const PackLinkPlan plan = PackLinkPlan::fromMainLink(QString::fromUtf8(c.entered));
        EXPECT_EQ(plan.link(), QString::fromUtf8(c.link)) << c.entered;
        EXPECT_EQ(plan.base(), QString::fromUtf8(c.base)) << c.entered;
        // A numbered plan counts its links from 0, and a single-mode plan reports -1.
        EXPECT_EQ(plan.isNumbered(), *c.base != 0) << c.entered;
        EXPECT_EQ(plan.firstCountLink(), *c.base ? 0 : -1) << c.entered;
    }
}

TEST(PackLinkPlan, LinksOfTheParts)
{
    // The entered part number and the query play no part: linkFor joins the base, the given number
    // and ".pkg", so 100 gives three digits here even though an entered "_100" means single mode.
    const PackLinkPlan numbered
        = PackLinkPlan::fromMainLink(QStringLiteral("https://h/x/Game_7.pkg?a=1"));
    EXPECT_EQ(numbered.linkFor(0), QStringLiteral("https://h/x/Game_0.pkg"));
    EXPECT_EQ(numbered.linkFor(42), QStringLiteral("https://h/x/Game_42.pkg"));
    EXPECT_EQ(numbered.linkFor(100), QStringLiteral("https://h/x/Game_100.pkg"));

    const PackLinkPlan single = PackLinkPlan::fromMainLink(QStringLiteral("https://h/file.zip?a"));
    // In single mode linkFor returns the link without its query whatever number it is given; -1
    // matches what firstCountLink gives in that mode.
    EXPECT_EQ(single.linkFor(-1), QStringLiteral("https://h/file.zip"));
}

TEST(PackLinkPlan, OnlyWebLinksAreProbed)
{
    // Only http and https count, in either letter case, and only with a host after the scheme.
    // Non-ASCII characters do not stop a link from counting.
    const std::pair<const char *, bool> cases[] = {
        {"http://h/Game_0.pkg", true},
        {"HTTPS://h/Game_0.pkg", true},
        {"https://h/My Game ü_0.pkg", true}, // encoded when sent
        {"ftp://h/Game_0.pkg", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"Game_0.pkg", false},
        {"/home/user/Game_0.pkg", false},
        {"http://", false},
        {"", false},
    };
    for (const auto &[link, web] : cases)
        EXPECT_EQ(PackLinkPlan::fromMainLink(QString::fromUtf8(link)).isWebLink(), web) << link;
}

} // namespace
