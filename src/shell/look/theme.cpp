/*
 * Holds two fixed colour tables, one per style, each mapping tokens such as "window" or "accent"
 * to colour strings. The chosen table becomes three things: a style sheet made by substituting
 * @token placeholders in one shared template, a QPalette, and a Fusion-based proxy style that
 * adjusts what the sheet cannot reach. applyStyle() installs all three on the running application
 * and records the style's name in a file-level global, which color(), rowColors() and
 * stateAccent() read whenever they are given no style name. Name lookups ignore letter case, and a
 * name matching no style falls back to the first table, the default style.
 */
#include "shell/look/theme.h"

#include "foundation/gamestate.h"
#include "shell/look/icons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

// One style: its display name, matched without regard to case, and its token table, which feeds
// the style sheet, the palette and color().
struct Colors
{
    QString name;
    bool dark = false;
    // A token absent from the table stays as a literal @name in the sheet and gives an invalid
    // QColor, since value() returns an empty string for it.
    QHash<QString, QString> c; // token → colour
};

Colors lightSlate()
{
    Colors s;
    s.name = QStringLiteral("Aqua Light Slate");
    // Most values are #rrggbb, readable both by the sheet and by QColor; in this file "overlay"
    // appears only in the sheet, as an rgba() carrying its own alpha.
    s.c = {
        {QStringLiteral("window"), QStringLiteral("#e9edf3")},
        {QStringLiteral("panel"), QStringLiteral("#f5f7fa")},
        {QStringLiteral("base"), QStringLiteral("#ffffff")},
        {QStringLiteral("alt"), QStringLiteral("#f1f4f9")},
        {QStringLiteral("text"), QStringLiteral("#1f2a3a")},
        {QStringLiteral("muted"), QStringLiteral("#5b6b82")},
        {QStringLiteral("disabled"), QStringLiteral("#a3adbb")},
        {QStringLiteral("border"), QStringLiteral("#b7c3d3")},
        {QStringLiteral("accent"), QStringLiteral("#3f7cc2")},
        {QStringLiteral("accentText"), QStringLiteral("#ffffff")},
        {QStringLiteral("btnTop"), QStringLiteral("#fdfeff")},
        {QStringLiteral("btnBottom"), QStringLiteral("#dbe3ee")},
        {QStringLiteral("btnHoverTop"), QStringLiteral("#eaf4ff")},
        {QStringLiteral("btnHoverBottom"), QStringLiteral("#c4d8f0")},
        {QStringLiteral("btnPressed"), QStringLiteral("#b5cbe6")},
        {QStringLiteral("header"), QStringLiteral("#dfe6f0")},
        {QStringLiteral("selection"), QStringLiteral("#a9cbf0")},
        {QStringLiteral("selectionText"), QStringLiteral("#0f1b2b")},
        {QStringLiteral("status"), QStringLiteral("#d6dde8")},
        {QStringLiteral("tileTop"), QStringLiteral("#ffffff")},
        {QStringLiteral("tileBottom"), QStringLiteral("#e1e8f2")},
        {QStringLiteral("overlay"), QStringLiteral("rgba(233,237,243,235)")},
        // Rows the catalogue does not know, or could not be asked: soft yellows
        // under the window's own dark text.
        {QStringLiteral("rowNotFound"), QStringLiteral("#fdf7dc")},
        {QStringLiteral("rowNotFoundText"), QStringLiteral("#1f2a3a")},
        {QStringLiteral("rowError"), QStringLiteral("#fce7a2")},
        {QStringLiteral("rowErrorText"), QStringLiteral("#1f2a3a")},
        // Card accents, one per state, beside the state's icon.
        {QStringLiteral("stateUpToDate"), QStringLiteral("#2f7d46")},
        {QStringLiteral("statePatch"), QStringLiteral("#c04a12")},
        {QStringLiteral("stateWarning"), QStringLiteral("#9a6a00")},
        {QStringLiteral("stateNotFound"), QStringLiteral("#b83232")},
        {QStringLiteral("stateChecking"), QStringLiteral("#3f7cc2")},
    };
    return s;
}

Colors glossy()
{
    Colors s;
    s.name = QStringLiteral("Glossy");
    s.dark = true;
    // The same 31 tokens as lightSlate, so every placeholder and palette role resolves in either
    // style.
    s.c = {
        {QStringLiteral("window"), QStringLiteral("#1b1f26")},
        {QStringLiteral("panel"), QStringLiteral("#232831")},
        {QStringLiteral("base"), QStringLiteral("#151920")},
        {QStringLiteral("alt"), QStringLiteral("#1c2129")},
        {QStringLiteral("text"), QStringLiteral("#e6ebf2")},
        {QStringLiteral("muted"), QStringLiteral("#9aa6b6")},
        {QStringLiteral("disabled"), QStringLiteral("#5c6675")},
        {QStringLiteral("border"), QStringLiteral("#3a4250")},
        {QStringLiteral("accent"), QStringLiteral("#4d9bff")},
        {QStringLiteral("accentText"), QStringLiteral("#ffffff")},
        {QStringLiteral("btnTop"), QStringLiteral("#4a5363")},
        {QStringLiteral("btnBottom"), QStringLiteral("#262c36")},
        {QStringLiteral("btnHoverTop"), QStringLiteral("#5d6879")},
        {QStringLiteral("btnHoverBottom"), QStringLiteral("#2d3643")},
        {QStringLiteral("btnPressed"), QStringLiteral("#1d232c")},
        {QStringLiteral("header"), QStringLiteral("#2a303a")},
        {QStringLiteral("selection"), QStringLiteral("#2f5f9e")},
        {QStringLiteral("selectionText"), QStringLiteral("#ffffff")},
        {QStringLiteral("status"), QStringLiteral("#12151b")},
        {QStringLiteral("tileTop"), QStringLiteral("#363d4a")},
        {QStringLiteral("tileBottom"), QStringLiteral("#1f242c")},
        {QStringLiteral("overlay"), QStringLiteral("rgba(27,31,38,235)")},
        // Dark ambers under light text: a bright yellow would glare in a dark
        // window and need black text beside light rows.
        {QStringLiteral("rowNotFound"), QStringLiteral("#35321f")},
        {QStringLiteral("rowNotFoundText"), QStringLiteral("#f1e9c8")},
        {QStringLiteral("rowError"), QStringLiteral("#4a3c12")},
        {QStringLiteral("rowErrorText"), QStringLiteral("#ffe6a0")},
        {QStringLiteral("stateUpToDate"), QStringLiteral("#57b86f")},
        {QStringLiteral("statePatch"), QStringLiteral("#ff8d54")},
        {QStringLiteral("stateWarning"), QStringLiteral("#e3b341")},
        {QStringLiteral("stateNotFound"), QStringLiteral("#ff6f6f")},
        {QStringLiteral("stateChecking"), QStringLiteral("#4d9bff")},
    };
    return s;
}

// Both styles share one sheet; only the colours differ. The glossy look comes
// from the two-stop gradients of buttons, tiles and headers.
const char *const kSheet = R"(
QWidget { color: @text; }
QMainWindow, QDialog, QStackedWidget#pages > QWidget { background: @window; }
QToolTip { color: @text; background: @panel; border: 1px solid @border; padding: 3px; }
QGroupBox { background: @panel; border: 1px solid @border; border-radius: 8px; margin-top: 14px; padding: 10px 8px 8px 8px; font-weight: 600; }
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; color: @accent; }
QPushButton, QToolButton#gridButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @btnTop, stop:1 @btnBottom);
    border: 1px solid @border; border-radius: 6px; padding: 5px 14px; min-height: 20px; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @btnHoverTop, stop:1 @btnHoverBottom); border-color: @accent; }
QPushButton:pressed { background: @btnPressed; }
QPushButton:disabled { color: @disabled; border-color: @border; background: @panel; }
QPushButton:default { border: 1px solid @accent; }
QPushButton#btnSave { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5aa0ea, stop:1 #2f6fb8); color: #ffffff; border-color: #2a5f9c; font-weight: 600; }
QToolButton[tile="true"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @tileTop, stop:1 @tileBottom);
    border: 1px solid @border; border-radius: 16px; padding: 10px; font-size: 15px; font-weight: 600; color: @text; }
QToolButton[tile="true"]:hover { border: 2px solid @accent; }
QToolButton[tile="true"]:focus { border: 3px solid @accent; background: @selection; }
QToolButton[tile="true"]:pressed { background: @btnPressed; }
QToolButton { border: none; border-radius: 4px; padding: 2px; }
QToolButton:hover { background: @selection; }
QLineEdit, QComboBox, QPlainTextEdit, QTextEdit {
    background: @base; border: 1px solid @border; border-radius: 5px; padding: 4px 6px; selection-background-color: @selection; selection-color: @selectionText; }
QLineEdit:focus, QComboBox:focus { border: 1px solid @accent; }
QLineEdit:read-only { background: @alt; }
QLineEdit:disabled, QComboBox:disabled { color: @disabled; background: @panel; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/icons/chevron.svg); width: 12px; height: 12px; }
QComboBox QAbstractItemView { background: @base; border: 1px solid @border; selection-background-color: @selection; selection-color: @selectionText; outline: 0; }
QCheckBox { spacing: 6px; }
QCheckBox:disabled, QLabel:disabled { color: @disabled; }
QMenu::item:disabled { color: @disabled; }
QTableView, QListView {
    background: @base; alternate-background-color: @alt; border: 1px solid @border; border-radius: 6px;
    gridline-color: @border; selection-background-color: @selection; selection-color: @selectionText; outline: 0; }
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @btnTop, stop:1 @header);
    color: @text; border: none; border-right: 1px solid @border; border-bottom: 1px solid @border; padding: 9px 4px 5px 4px; font-weight: 600; }
QHeaderView::up-arrow, QHeaderView::down-arrow { subcontrol-origin: padding; subcontrol-position: top center; width: 10px; height: 7px; }
QTableCornerButton::section { background: @header; border: none; }
QScrollBar:vertical { background: @panel; width: 12px; margin: 0; border: none; }
QScrollBar:horizontal { background: @panel; height: 12px; margin: 0; border: none; }
QScrollBar::handle { background: @border; border-radius: 5px; min-height: 28px; min-width: 28px; margin: 2px; }
QScrollBar::handle:hover { background: @accent; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QProgressBar { background: @base; border: 1px solid @border; border-radius: 5px; text-align: center; min-height: 14px; }
QProgressBar::chunk { border-radius: 4px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6fb6ff, stop:1 @accent); }
QStatusBar { background: @status; border-top: 1px solid @border; }
QStatusBar QLabel { color: @muted; }
QSplitter::handle { background: @window; width: 5px; }
QFrame#leftPanel, QFrame#infoPanel, QFrame#bottomBar, QFrame#topBar, QFrame#aboutCard { background: @panel; border: 1px solid @border; border-radius: 8px; }
QFrame#pnlLoading { background: @overlay; border: none; }
QLabel#pnlLoadingText { font-size: 26px; font-weight: 700; color: @accent; }
QLabel#lblGameTitle { font-size: 14px; font-weight: 700; }
QLabel[caption="true"] { font-weight: 700; color: @muted; }
QLabel[value="true"] { color: @text; }
QLabel#pnlCountThread { color: @muted; font-weight: 600; padding: 0 6px; }
QLabel[link="true"] { color: @accent; text-decoration: underline; }
QLabel#pageTitle { font-size: 20px; font-weight: 700; color: @accent; }
)";

// Colours written as literals in the template, such as those of btnSave and the progress chunk's
// top stop, are the same in both styles.
QString sheetFor(const Colors &colors)
{
    QString sheet = QString::fromLatin1(kSheet);
    // Longest tokens first so "@btnTop" does not eat part of "@btnTopX" style names.
    QStringList keys = colors.c.keys();
    // QHash keys come out in no fixed order, and several tokens are prefixes of others: replacing
    // @rowError first would turn @rowErrorText into #fce7a2Text. Sorting longest first replaces
    // @rowErrorText, @selectionText and @accentText before their shorter prefixes.
    std::sort(keys.begin(), keys.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &key : keys)
        sheet.replace(QLatin1Char('@') + key, colors.c.value(key));
#ifdef VARNOCK_ARTWORK_PNG
    // The artwork is drawn to PNG in this build (shell/icons.h).
    sheet.replace(QStringLiteral(".svg)"), QStringLiteral(".png)"));
#endif
    return sheet;
}

// Covers the widgets and painting the sheet does not reach; Mid and Dark both take the border
// colour, which drawPrimitive reads from the option's palette for tick-box outlines.
QPalette paletteFor(const Colors &colors)
{
    auto col = [&](const char *token) { return QColor(colors.c.value(QLatin1String(token))); };
    QPalette p;
    p.setColor(QPalette::Window, col("window"));
    p.setColor(QPalette::WindowText, col("text"));
    p.setColor(QPalette::Base, col("base"));
    p.setColor(QPalette::AlternateBase, col("alt"));
    p.setColor(QPalette::Text, col("text"));
    p.setColor(QPalette::Button, col("btnBottom"));
    p.setColor(QPalette::ButtonText, col("text"));
    p.setColor(QPalette::Highlight, col("selection"));
    p.setColor(QPalette::HighlightedText, col("selectionText"));
    p.setColor(QPalette::ToolTipBase, col("panel"));
    p.setColor(QPalette::ToolTipText, col("text"));
    p.setColor(QPalette::PlaceholderText, col("muted"));
    p.setColor(QPalette::Link, col("accent"));
    p.setColor(QPalette::Light, col("btnTop"));
    p.setColor(QPalette::Mid, col("border"));
    p.setColor(QPalette::Dark, col("border"));
    // Only these three text roles change in the Disabled group; every other role keeps one colour
    // across all groups, because setColor without a group sets them all.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, col("disabled"));
    return p;
}

// Fusion draws cleanly at every scale; our proxy only adjusts what the sheet
// cannot reach.
class VarnockStyle : public QProxyStyle
{
public:
    // QProxyStyle takes ownership of the Fusion style it wraps.
    VarnockStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        // The selection highlight also covers an item's icon and branch area, not just its text.
        case SH_ItemView_ShowDecorationSelected:
            return 1;
        case SH_ComboBox_Popup: // a plain list, so item icons line up
        // Buttons in dialog button boxes show text only, without icons.
        case SH_DialogButtonBox_ButtonsHaveIcons:
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Fusion draws the box and tick first; the outline goes over it, so the tick stays and
        // only the edge is strengthened.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Fusion outlines tick boxes in a shade of the window colour, which
        // vanishes on a dark window: outline them in the theme's border colour.
        if (element == PE_IndicatorCheckBox) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(option->palette.color(QPalette::Mid));
            painter->setBrush(Qt::NoBrush);
            // Insetting by half a pixel centres the 1-pixel pen inside the rect, so the whole
            // stroke falls within the indicator; corners have a radius of 2.
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            painter->restore();
        }
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        // Matches the 16×16 icon slots of Icons, so small icons are drawn at the size they are
        // made for.
        if (metric == PM_SmallIconSize)
            return 16;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QVector<Colors> &styles()
{
    // Built on first call; the order matters, because colorsOf() falls back to the first entry,
    // Aqua Light Slate, when no name matches.
    static QVector<Colors> all = {lightSlate(), glossy()};
    return all;
}

// Set only by applyStyle(), with the table's own spelling; empty until the first successful call.
QString g_current;

const Colors &colorsOf(const QString &styleName)
{
    // An empty name means the current style, so color("text") follows whatever applyStyle() set
    // last.
    const QString name = styleName.isEmpty() ? g_current : styleName;
    for (const Colors &s : styles()) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    // Reached both before any style is applied (g_current empty) and for a name matching no style:
    // color("text", "Sepia") gives the Aqua Light Slate text colour.
    return styles().front(); // before any style is applied: the default one
}

} // namespace

namespace Theme {

QString defaultStyleName()
{
    // The same text as the first entry of styles(), so the default and the fallback of colorsOf()
    // agree.
    return QStringLiteral("Aqua Light Slate");
}

QStringList styleNames()
{
    // The names come in the order of styles(): Aqua Light Slate, then Glossy.
    QStringList names;
    for (const Colors &s : styles())
        names << s.name;
    return names;
}

bool applyStyle(const QString &name)
{
    // A linear, case-insensitive search, so applyStyle("glossy") finds Glossy; an unknown name
    // leaves everything, g_current included, untouched and returns false.
    for (const Colors &s : styles()) {
        if (s.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Without a QApplication, for instance under a bare QCoreApplication, nothing is installed
        // but g_current still changes, so color() and the other lookups follow the chosen style.
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (app) {
            // Must run before the sheet is set, or its url(:/icons/...) references would not
            // resolve.
            Icons::ensureResources(); // the sheet names our pictures
            // The application takes ownership of the style and deletes the old one.
            QApplication::setStyle(new VarnockStyle);
            // Set after the style, since QApplication::setStyle puts the application palette back
            // to its initial colours.
            QApplication::setPalette(paletteFor(s));
            // The sheet goes last and overrides both palette and style wherever its rules apply.
            app->setStyleSheet(sheetFor(s));
        }
        // Stores the table's spelling, not the caller's: after applyStyle("GLOSSY"),
        // currentStyleName() returns "Glossy".
        g_current = s.name;
        return true;
    }
    return false;
}

QString currentStyleName()
{
    return g_current;
}

QColor color(const QString &token, const QString &styleName)
{
    // An unknown token gives an invalid QColor, because the table returns an empty string for it.
    return QColor(colorsOf(styleName).c.value(token));
}

// With error true the found flag is not looked at; with found true and error false, both returned
// colours are default-constructed and so invalid.
RowColors rowColors(bool found, bool error, const QString &styleName)
{
    // An unreachable catalogue (error) wins over an unknown title (not found).
    if (error)
        return {color(QStringLiteral("rowError"), styleName),
                color(QStringLiteral("rowErrorText"), styleName)};
    if (!found)
        return {color(QStringLiteral("rowNotFound"), styleName),
                color(QStringLiteral("rowNotFoundText"), styleName)};
    return {};
}

QColor stateAccent(int state, const QString &styleName)
{
    // The case labels compile only because toInt() can be evaluated at compile time.
    switch (state) {
    case toInt(GameState::Update):
        return color(QStringLiteral("stateUpToDate"), styleName);
    case toInt(GameState::NoUpdate):
        return color(QStringLiteral("statePatch"), styleName);
    case toInt(GameState::Warning):
        return color(QStringLiteral("stateWarning"), styleName);
    case toInt(GameState::NotFound):
        return color(QStringLiteral("stateNotFound"), styleName);
    // Refresh and Loading share one colour, which in both tables equals the accent.
    case toInt(GameState::Refresh):
    case toInt(GameState::Loading):
        return color(QStringLiteral("stateChecking"), styleName);
    // Any other number, such as -1, gives an invalid colour, which callers can detect with
    // isValid().
    default:
        return QColor();
    }
}

// Unlike applyStyle(), the match is exact and case-sensitive: "light" gives an empty name, which
// applyStyle() would reject by returning false.
QString styleForThemeEntry(const QString &entry)
{
    if (entry == QLatin1String("Light"))
        return QStringLiteral("Aqua Light Slate");
    if (entry == QLatin1String("Dark"))
        return QStringLiteral("Glossy");
    return QString();
}

} // namespace Theme
