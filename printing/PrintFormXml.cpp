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

// The five entities; control characters that XML 1.0 cannot hold become blanks; every other
// character, line breaks and tabs included, stands as it is.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                out += QLatin1Char(' ');
            else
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

QByteArray WriteExchangeXml(const TPrintFormValues &values)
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
    for (int i = 0; i < AttributeNames().size(); ++i)
        text += QLatin1Char(' ') + AttributeNames().at(i) + QStringLiteral("=\"") +
                escaped(*values10[static_cast<size_t>(i)]) + QLatin1Char('"');
    text += QStringLiteral("/>") + eol;
    text += QStringLiteral("</") + kRoot + QLatin1Char('>') + eol;
    return text.toUtf8();
}

std::optional<TPrintFormValues> ReadExchangeXml(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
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
