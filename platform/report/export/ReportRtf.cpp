#include "ReportExport.h"
#include "ReportLayout.h"

#include <QStringList>

namespace {

constexpr double kTwipsPerMm = 1440.0 / 25.4;

int twips(double mm)
{
    return qRound(mm * kTwipsPerMm);
}

// RTF text: the three control characters escaped, line breaks as \line, everything beyond
// ASCII as \uN with '?' for readers that do not know it (N signed, as RTF wants).
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0x80) {
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + '?';
        }
    }
    return out;
}

QByteArray alignment(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return "\\qc";
    return (a & Qt::AlignRight) ? "\\qr" : "\\ql";
}

} // namespace

QByteArray reportRtf(const TPreparedReport &report)
{
    QStringList fonts;
    for (const auto &page : report.pages)
        for (const auto &item : page.objects)
            if (!fonts.contains(item.style.font.family))
                fonts << item.style.font.family;
    if (fonts.isEmpty())
        fonts << "DejaVu Sans";

    QByteArray out = "{\\rtf1\\ansi\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + rtfText(fonts[i]) + ";}";
    out += "}\n";
    out += "\\paperw" + QByteArray::number(twips(report.page.width)) + "\\paperh" +
           QByteArray::number(twips(report.page.height)) + "\\margl0\\margr0\\margt0\\margb0\n";
    if (report.page.width > report.page.height)
        out += "\\landscape\n";
    for (int p = 0; p < report.PageCount(); ++p) {
        if (p > 0)
            out += "\\pard\\page\n";
        for (const auto &item : report.pages[p].objects) {
            const auto &s = item.style;
            out += "\\pard\\pvpg\\phpg\\posx" + QByteArray::number(twips(item.rect.left())) + "\\posy" +
                   QByteArray::number(twips(item.rect.top())) + "\\absw" +
                   QByteArray::number(twips(item.rect.width())) + "\\absh-" +
                   QByteArray::number(twips(item.rect.height()));
            if (s.frame.any())
                out += "\\box\\brdrs\\brdrw10";
            out += alignment(s.alignment);
            out += "{\\f" + QByteArray::number(fonts.indexOf(s.font.family)) + "\\fs" +
                   QByteArray::number(qRound(s.font.size * 2));
            if (s.font.bold)
                out += "\\b";
            if (s.font.italic)
                out += "\\i";
            out += ' ' + rtfText(item.text) + "}\\par\n";
        }
    }
    out += "}\n";
    return out;
}
