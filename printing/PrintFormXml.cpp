#include "PrintFormExchange.h"

#include "ExchangeFieldCipher.h"

#include <QXmlStreamReader>

#include <array>

#include <stdexcept>

namespace printexchange {

namespace {

const QString kRoot = QStringLiteral("RootTable");
const QString kElement = QStringLiteral("PrintForm");

// The value slots of a form in attribute order.
std::array<QString *, 10> fieldSlots(TPrintFormValues &v)
{
    return {&v.Name,     &v.Comment,       &v.Rezhim,   &v.Sql,
            &v.Report,   &v.Localize,      &v.SqlCheck, &v.CheckValueWhereError,
            &v.ErrorMsg, &v.BatchPrintFlag};
}

// A character XML 1.0 can hold (its production Char): tab, line feed, carriage return,
// everything from the blank on but the surrogates and U+FFFE, U+FFFF.
bool xmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The five entities; tab, line feed and carriage return as character references, which
// every XML reader gives back as the character (a literal one would be read as a blank);
// a character XML 1.0 cannot hold as a blank, with `replaced` set.
QString escaped(const QString &text, bool &replaced)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("&quot;");
            continue;
        case '&':
            out += QLatin1String("&amp;");
            continue;
        case '\'':
            out += QLatin1String("&apos;");
            continue;
        case '<':
            out += QLatin1String("&lt;");
            continue;
        case '>':
            out += QLatin1String("&gt;");
            continue;
        case '\t':
            out += QLatin1String("&#9;");
            continue;
        case '\n':
            out += QLatin1String("&#10;");
            continue;
        case '\r':
            out += QLatin1String("&#13;");
            continue;
        default:
            break;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || !xmlChar(c.unicode())) {
            out += QLatin1Char(' ');
            replaced = true;
        } else {
            out += c;
        }
    }
    return out;
}

QString attributeValue(const QXmlStreamAttributes &attributes, const QString &name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.qualifiedName().compare(name, Qt::CaseInsensitive) == 0)
            return a.value().toString();
    return {};
}

} // namespace

const QStringList &AttributeNames()
{
    static const QStringList names{QStringLiteral("Name"),      QStringLiteral("Comment"),
                                   QStringLiteral("Rezhim"),    QStringLiteral("Sql"),
                                   QStringLiteral("Report"),    QStringLiteral("Localize"),
                                   QStringLiteral("Sql_check"), QStringLiteral("Check_value_where_error"),
                                   QStringLiteral("Error_msg"), QStringLiteral("Batch_print_flag")};
    return names;
}

QString TrimControls(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QByteArray WriteExchangeXml(const TPrintFormValues &values, QStringList *replacedIn)
{
    TPrintFormValues v = values;
    v.Sql = EncryptExchangeField(v.Sql);
    v.Report = EncryptExchangeField(v.Report);
    v.SqlCheck = EncryptExchangeField(v.SqlCheck);

    const QString eol = QStringLiteral("\r\n");
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + eol;
    text += QLatin1Char('<') + kRoot + QLatin1Char('>') + eol;
    text += QStringLiteral("\t<") + kElement;
    const auto values10 = fieldSlots(v);
    for (int i = 0; i < AttributeNames().size(); ++i) {
        bool replaced = false;
        text += QLatin1Char(' ') + AttributeNames().at(i) + QStringLiteral("=\"") +
                escaped(*values10[static_cast<size_t>(i)], replaced) + QLatin1Char('"');
        if (replaced && replacedIn)
            *replacedIn << AttributeNames().at(i);
    }
    text += QStringLiteral("/>") + eol;
    text += QStringLiteral("</") + kRoot + QLatin1Char('>') + eol;
    return text.toUtf8();
}

std::optional<TPrintFormValues> ReadExchangeXml(const QByteArray &xml)
{
    // The file is UTF-8 whatever its declaration names: decoded here, the reader takes the
    // text as it stands.
    QByteArrayView bytes(xml);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QXmlStreamReader reader(QString::fromUtf8(bytes));
    std::optional<TPrintFormValues> found;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // The root's name plays no part; of its children only PrintForm, spelled
            // exactly, counts, and a later one replaces an earlier one.
            if (depth == 2 && reader.name() == kElement) {
                TPrintFormValues v;
                const auto target = fieldSlots(v);
                const QXmlStreamAttributes attributes = reader.attributes();
                for (int i = 0; i < AttributeNames().size(); ++i)
                    *target[static_cast<size_t>(i)] = attributeValue(attributes, AttributeNames().at(i));
                found = v;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError())
        throw std::runtime_error(QStringLiteral("Файл не является файлом печатной формы (строка %1: %2)")
                                     .arg(reader.lineNumber())
                                     .arg(reader.errorString())
                                     .toStdString());
    if (found) {
        found->Sql = DecryptExchangeField(found->Sql);
        found->Report = DecryptExchangeField(found->Report);
        found->SqlCheck = DecryptExchangeField(found->SqlCheck);
    }
    return found;
}

} // namespace printexchange
