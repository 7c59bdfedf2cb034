#include "Colors.h"

#include <QQmlEngine>
#include <QTextBoundaryFinder>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads the leading hexadecimal digits (after an optional 0x prefix) as a hexadecimal scanner does; 0 when none.
quint64 scanHex(QStringView text)
{
    qsizetype at = 0;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        at = 2;
    quint64 value = 0;
    for (; at < text.size(); ++at) {
        const int digit = hexDigit(text[at]);
        if (digit < 0)
            break;
        value = (value << 4) | quint64(digit);
    }
    return value;
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

QColor Colors::fromHex(const QString& hex)
{
    qsizetype begin = 0;
    qsizetype end = hex.size();
    while (begin < end && !hex[begin].isLetterOrNumber())
        ++begin;
    while (end > begin && !hex[end - 1].isLetterOrNumber())
        --end;
    const QString trimmed = hex.mid(begin, end - begin);
    const quint64 v = scanHex(trimmed);
    const qsizetype length = graphemeCount(trimmed);

    quint64 a = 0;
    quint64 r = 0;
    quint64 g = 0;
    quint64 b = 0;
    switch (length) {
    case 3:
        a = 255;
        r = (v >> 8) * 17;
        g = ((v >> 4) & 0xF) * 17;
        b = (v & 0xF) * 17;
        break;
    case 6:
        a = 255;
        r = v >> 16;
        g = (v >> 8) & 0xFF;
        b = v & 0xFF;
        break;
    case 8:
        a = v >> 24;
        r = (v >> 16) & 0xFF;
        g = (v >> 8) & 0xFF;
        b = v & 0xFF;
        break;
    default:
        a = 1;
        r = 1;
        g = 1;
        b = 0;
        break;
    }
    return QColor::fromRgbF(
        float(double(r) / 255.0), float(double(g) / 255.0), float(double(b) / 255.0), float(double(a) / 255.0));
}

#define VEYRA_PALETTE_CONSTANT(hex)                                                                                    \
    static const QColor color = Colors::fromHex(QStringLiteral(hex));                                                  \
    return color

const QColor& Colors::alertRedColor()
{
    VEYRA_PALETTE_CONSTANT("#E63946");
}
const QColor& Colors::warningOrangeColor()
{
    VEYRA_PALETTE_CONSTANT("#F4A261");
}
const QColor& Colors::highlightGoldColor()
{
    VEYRA_PALETTE_CONSTANT("#E9C46A");
}
const QColor& Colors::safeTealColor()
{
    VEYRA_PALETTE_CONSTANT("#2A9D8F");
}
const QColor& Colors::inkSlateColor()
{
    VEYRA_PALETTE_CONSTANT("#264653");
}

QColor Colors::backgroundSubtle() const
{
    VEYRA_PALETTE_CONSTANT("#FAFAFA");
}
QColor Colors::backgroundMuted() const
{
    VEYRA_PALETTE_CONSTANT("#F5F5F5");
}
QColor Colors::borderLight() const
{
    VEYRA_PALETTE_CONSTANT("#E5E5E5");
}
QColor Colors::inactiveGray() const
{
    VEYRA_PALETTE_CONSTANT("#D4D4D4");
}
QColor Colors::textTertiary() const
{
    VEYRA_PALETTE_CONSTANT("#8A8A8A");
}
QColor Colors::textSecondary() const
{
    VEYRA_PALETTE_CONSTANT("#737373");
}
QColor Colors::textBody() const
{
    VEYRA_PALETTE_CONSTANT("#525252");
}
QColor Colors::infoBlue() const
{
    VEYRA_PALETTE_CONSTANT("#3B82F6");
}
QColor Colors::alertFill() const
{
    VEYRA_PALETTE_CONSTANT("#FEF2F2");
}
QColor Colors::alertBorder() const
{
    VEYRA_PALETTE_CONSTANT("#FECACA");
}
QColor Colors::windowBackground() const
{
    VEYRA_PALETTE_CONSTANT("#ECECEC");
}
QColor Colors::controlBackground() const
{
    VEYRA_PALETTE_CONSTANT("#FFFFFF");
}
QColor Colors::hoverTint() const
{
    VEYRA_PALETTE_CONSTANT("#0063E1");
}

#undef VEYRA_PALETTE_CONSTANT

Colors* Colors::create(QQmlEngine* engine, QJSEngine*)
{
    auto* palette = new Colors(engine);
    return palette;
}
