#include "ui_kit/theme.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QDirIterator>
#include <QLabel>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include "support/test_paths.h"

namespace vesk {
namespace {

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

using Colour = const QColor& (*)();

// From the canvas up, each surface is a little lighter; every one is opaque and is made once.
TEST(Theme, SurfacesRiseFromTheCanvas)
{
    const Colour surfaces[] = {Theme::canvas, Theme::surface1, Theme::surface2, Theme::surface3};
    for (size_t i = 0; i < std::size(surfaces); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(surfaces[i]().alpha(), 255);
        EXPECT_EQ(&surfaces[i](), &surfaces[i]());
        if (i > 0)
            EXPECT_GT(surfaces[i]().lightnessF(), surfaces[i - 1]().lightnessF());
    }
    // Lines and grid dots are translucent white, so they read on every surface; the strong
    // border is the more visible one.
    for (Colour line : {Theme::border, Theme::borderStrong, Theme::gridDot}) {
        EXPECT_EQ(line().rgb(), qRgb(255, 255, 255));
        EXPECT_LT(line().alphaF(), 0.5);
    }
    EXPECT_GT(Theme::borderStrong().alphaF(), Theme::border().alphaF());
}

// The three text colours keep their rank and stay readable on every surface; status colours
// stand out from every surface as marks do.
TEST(Theme, TextAndMarksReadOnEverySurface)
{
    for (Colour surface : {Theme::canvas, Theme::surface1, Theme::surface2, Theme::surface3}) {
        SCOPED_TRACE(surface().name().toStdString());
        const double text = contrast(Theme::text(), surface());
        const double secondary = contrast(Theme::textSecondary(), surface());
        const double tertiary = contrast(Theme::textTertiary(), surface());
        EXPECT_GE(text, 7.0);
        EXPECT_GE(secondary, 4.5);
        EXPECT_GT(text, secondary);
        EXPECT_GT(secondary, tertiary);
        EXPECT_GT(tertiary, 2.0);
        for (Colour mark : {Theme::accent, Theme::amber, Theme::green, Theme::red})
            EXPECT_GE(contrast(mark(), surface()), 3.0) << mark().name().toStdString();
    }
}

// The tile tints: eight opaque colours, told apart from each other, each visible on the canvas.
TEST(Theme, PastelsAreDistinctAndShowOnTheCanvas)
{
    const Colour pastels[] = {Pastel::sage, Pastel::sky,  Pastel::lilac, Pastel::peach,
                              Pastel::rose, Pastel::butter, Pastel::teal, Pastel::periwinkle};
    for (size_t i = 0; i < std::size(pastels); ++i) {
        SCOPED_TRACE(pastels[i]().name().toStdString());
        EXPECT_EQ(pastels[i]().alpha(), 255);
        EXPECT_GE(contrast(pastels[i](), Theme::canvas()), 3.0);
        for (size_t j = 0; j < i; ++j) {
            const QColor a = pastels[i]().toRgb();
            const QColor b = pastels[j]().toRgb();
            const int distance = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            EXPECT_GT(distance, 32) << pastels[j]().name().toStdString();
        }
    }
}

// The terminal lays characters on a grid of equal cells: every printable ASCII character of
// the face itself advances by the same width. (Some monospaced faces do not set the font
// database's fixed-pitch flag, so the flag is not what counts.)
void expectEvenCells(const QFont& font, const char* what)
{
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    EXPECT_GT(cell, 0) << what;
    QString uneven;
    for (char c = 0x20; c < 0x7f; ++c)
        if (!metrics.inFont(QLatin1Char(c)) || std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - cell) > 0.01)
            uneven += QLatin1Char(c);
    EXPECT_EQ(uneven, QString()) << what << ": " << QFontInfo(font).family().toStdString();
}

TEST(Theme, TerminalFontIsMonospacedAtTwelvePixels)
{
    const QFont& f = Theme::terminalFont();
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_EQ(f.weight(), QFont::Normal);
    expectEvenCells(f, "terminal font");
    EXPECT_TRUE(Theme::hasEvenAdvances(f));
}

TEST(Theme, AMonospacedFaceIsFoundWhateverFaceIsPreferred)
{
    QFont proportional(QStringLiteral("sans-serif"));
    proportional.setStyleHint(QFont::SansSerif);
    proportional.setPixelSize(12);
    ASSERT_FALSE(Theme::hasEvenAdvances(proportional)) << QFontInfo(proportional).family().toStdString();

    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    system.setPixelSize(12);
    QFont bold(QStringLiteral("serif"));
    bold.setPixelSize(15);
    bold.setWeight(QFont::Bold);
    const struct {
        const char* name;
        QFont preferred;
    } cases[] = {{"the system's fixed font", system}, {"a proportional face", proportional}, {"bold serif", bold}};
    for (const auto& c : cases) {
        const QFont chosen = Theme::monospacedFace(c.preferred);
        expectEvenCells(chosen, c.name);
        EXPECT_EQ(chosen.pixelSize(), c.preferred.pixelSize()) << c.name;
        EXPECT_EQ(chosen.weight(), c.preferred.weight()) << c.name;
    }
    // A face that is monospaced already is kept as it is.
    EXPECT_EQ(Theme::monospacedFace(Theme::terminalFont()), Theme::terminalFont());
}

TEST(Theme, SectionLabelIsUpperCasedPlainTextInTertiary)
{
    std::unique_ptr<QLabel> label(Theme::sectionLabel(QStringLiteral("Add <b>agent</b>")));
    EXPECT_EQ(label->text(), QStringLiteral("ADD <B>AGENT</B>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::textTertiary());
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    EXPECT_NEAR(label->font().letterSpacing(), 1.3, 1.0 / 64); // kept in 1/64 px steps
}

// Every symbol the sources write into a string (as UTF-8 or as a \u escape) or as a QChar, with
// the first file that writes it. Letters, controls and formatting marks are not symbols.
std::map<char32_t, QString> symbolsInSources(const QString& root)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression escape(QStringLiteral(R"re(\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8}))re"));
    static const QRegularExpression qchar(QStringLiteral(R"re(QChar\(0x([0-9A-Fa-f]+)\))re"));
    std::map<char32_t, QString> found;
    const auto note = [&](char32_t c, const QString& file) {
        const QChar::Category cat = QChar::category(c);
        const bool symbol = cat == QChar::Symbol_Math || cat == QChar::Symbol_Other || cat == QChar::Symbol_Currency
                            || (cat >= QChar::Punctuation_Connector && cat <= QChar::Punctuation_Other);
        if (c > 0x7f && symbol)
            found.emplace(c, file);
    };
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString name = file.fileName().mid(root.size() + 1);
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QString code = line.trimmed();
            if (code.startsWith(QLatin1String("//")) || code.startsWith(QLatin1Char('*')))
                continue;
            for (auto m = literal.globalMatch(code); m.hasNext();) {
                QString text = m.next().captured(1);
                for (auto e = escape.globalMatch(text); e.hasNext();) {
                    const auto esc = e.next();
                    const QString hex = esc.captured(1).isEmpty() ? esc.captured(2) : esc.captured(1);
                    note(char32_t(hex.toUInt(nullptr, 16)), name);
                }
                for (char32_t c : text.toUcs4())
                    note(c, name);
            }
            for (auto m = qchar.globalMatch(code); m.hasNext();)
                note(char32_t(m.next().captured(1).toUInt(nullptr, 16)), name);
        }
    }
    return found;
}

TEST(Theme, EverySymbolTheViewsDrawIsInAFaceTheFontsAskFor)
{
    const std::map<char32_t, QString> symbols = symbolsInSources(test::sourcePath(QStringLiteral("src")));
    // The scan finds what it is for: the connect pill's plus and the branch fork are among them.
    ASSERT_TRUE(symbols.count(0xFF0B));
    ASSERT_TRUE(symbols.count(0x2442));

    const QFont font = Theme::systemFont(13);
    std::vector<QRawFont> faces;
    for (const QString& family : font.families()) {
        if (!QFontDatabase::families().contains(family))
            continue;
        QFont face(family);
        face.setPixelSize(13);
        faces.push_back(QRawFont::fromFont(face));
    }
    ASSERT_FALSE(faces.empty());
    for (const auto& [symbol, file] : symbols) {
        const bool covered = std::any_of(faces.begin(), faces.end(),
                                         [&](const QRawFont& face) { return face.supportsCharacter(uint(symbol)); });
        EXPECT_TRUE(covered) << "U+" << QString::number(uint(symbol), 16).toUpper().toStdString() << " ("
                             << QString::fromUcs4(&symbol, 1).toStdString() << ") in " << file.toStdString()
                             << " is in none of " << font.families().join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
} // namespace vesk
