/*
 * Writes a dialog page into the template's XML and reads it back, one element per control named by
 * its kind's XML name. The writer leaves out attributes that are empty or equal to a
 * default-constructed control's, and the reader restores those same defaults when an attribute is
 * absent, so the two must agree on every default. Reading goes through DialogReader, which reports
 * a malformed attribute or an unexpected element through the caller's fail callback and then
 * throws EReportError, so reading stops at the first fault.
 */
#include "ReportDialogXml.h"

#include "EReportError.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

using K = TDialogControlKind;

// Button results that have an XML name; None has no entry, so it is written as no attribute and
// read back as the default.
const std::pair<TDialogButtonResult, const char *> kResults[] = {
    {TDialogButtonResult::Ok, "ok"},
    {TDialogButtonResult::Cancel, "cancel"},
};

void writeText(QXmlStreamWriter &w, const char *name, const QString &value)
{
    // An empty value writes no attribute, and the reader's text() gives an empty string for a
    // missing one, so empty and absent read alike.
    if (!value.isEmpty())
        w.writeAttribute(name, value);
}

void writeControl(QXmlStreamWriter &w, const TDialogControl &c)
{
    // A default control supplies the values to compare against, so what is omitted follows the
    // struct's initialisers.
    const TDialogControl d;
    w.writeStartElement(dialogControlKindName(c.kind));
    writeText(w, "name", c.name);
    // Geometry is always written, even at zero, because the reader's defaults for a missing width
    // and height (80 and 21) differ from an empty QRect's.
    w.writeAttribute("left", QString::number(c.rect.left()));
    w.writeAttribute("top", QString::number(c.rect.top()));
    w.writeAttribute("width", QString::number(c.rect.width()));
    w.writeAttribute("height", QString::number(c.rect.height()));
    writeText(w, "caption", c.caption);
    if (c.checked)
        w.writeAttribute("checked", "1");
    // Only -1 (none selected) is left out; any other value, including another negative one, is
    // written.
    if (c.itemIndex != d.itemIndex)
        w.writeAttribute("item-index", QString::number(c.itemIndex));
    writeText(w, "dataset", c.dataSet);
    writeText(w, "field", c.field);
    if (!c.date.isNull())
        w.writeAttribute("date", c.date.toString(Qt::ISODate));
    // At most one entry can match, so result is written once, or for None not at all.
    for (const auto &[result, name] : kResults)
        if (c.result == result)
            w.writeAttribute("result", name);
    // The font element appears only when some field differs from the dialog font, and then carries
    // only the differing fields.
    if (c.font != d.font) {
        const TReportFont &f = c.font, &df = d.font;
        w.writeEmptyElement("font");
        if (f.family != df.family)
            w.writeAttribute("family", f.family);
        if (f.size != df.size)
            w.writeAttribute("size", QString::number(f.size, 'g', 12));
        // Style flags are written only when set, since the reader takes a missing flag as false.
        if (f.bold)
            w.writeAttribute("bold", "1");
        if (f.italic)
            w.writeAttribute("italic", "1");
        if (f.underline)
            w.writeAttribute("underline", "1");
        if (f.color != df.color)
            w.writeAttribute("color", !f.color.isValid()       ? QString("none")
                                      : f.color.alpha() == 255 ? f.color.name(QColor::HexRgb)
                                                               : f.color.name(QColor::HexArgb));
    }
    // Each item becomes its own <item> text element in list order; the reader appends them in the
    // same order.
    for (const QString &item : c.items)
        w.writeTextElement("item", item);
    if (!c.text.isEmpty()) {
        // A carriage return would read back as a line feed: it goes as a reference.
        w.writeStartElement("content");
        // For example "a\rb" is written as "a", the reference &#13; and "b"; a text with no
        // carriage return goes out as one run.
        const QStringList parts = c.text.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                w.writeEntityReference(QStringLiteral("#13"));
            w.writeCharacters(parts[i]);
        }
        w.writeEndElement();
    }
    w.writeEndElement();
}

class DialogReader {
public:
    // The callback is held by reference, so it must outlive the reader; readDialogPage keeps it
    // alive for the whole read.
    DialogReader(QXmlStreamReader &r, const std::function<void(const QString &)> &fail) : r_(r), fail_(fail) {}

    TDialogPage read()
    {
        TDialogPage page;
        // Attributes come from the <dialog> start element the reader stands on; a missing width or
        // height keeps 320 by 200.
        page.name = text("name");
        page.caption = text("caption");
        page.width = number("width", page.width);
        page.height = number("height", page.height);
        // Each child start element is read as a control until the closing </dialog>.
        while (r_.readNextStartElement())
            page.controls.push_back(readControl());
        return page;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        // The caller's callback is expected to throw; if it returns, EReportError carries the same
        // message, so fail never returns either way.
        fail_(what);
        throw EReportError(what);
    }

    QString text(const char *name) const { return r_.attributes().value(QLatin1String(name)).toString(); }

    int number(const char *name, int fallback, bool negativeAllowed = false) const
    {
        // An absent and an empty attribute alike give the fallback.
        const auto value = r_.attributes().value(QLatin1String(name));
        if (value.isEmpty())
            return fallback;
        bool ok = false;
        const int v = value.toInt(&ok);
        // Negatives are refused unless allowed, so left, top and item-index may be negative while
        // sizes may not; a non-number such as "12px" also fails.
        if (!ok || (!negativeAllowed && v < 0))
            fail(QString("атрибут %1=\"%2\" не является целым числом").arg(name, value.toString()));
        return v;
    }

    bool flag(const char *name) const
    {
        const auto value = r_.attributes().value(QLatin1String(name));
        // Only "1" or "true" counts as true; anything else, including "TRUE" or "yes", reads as
        // false.
        return value == QLatin1String("1") || value == QLatin1String("true");
    }

    QString elementText()
    {
        // A child element inside <item> or <content> is an error rather than skipped; the
        // reference &#13; comes back as a carriage return.
        const QString s = r_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (r_.hasError())
            fail(r_.errorString());
        return s;
    }

    TDialogControl readControl()
    {
        TDialogControl c;
        bool known = false;
        // Compares the element name with each kind's XML name; with duplicate names the last match
        // would win.
        for (TDialogControlKind kind : dialogControlKinds())
            if (r_.name() == dialogControlKindName(kind)) {
                c.kind = kind;
                known = true;
            }
        if (!known)
            fail(QString("неожиданный элемент <%1> в диалоге").arg(r_.name().toString()));
        c.name = text("name");
        // Missing left and top give 0; missing width and height give 80 by 21.
        c.rect = QRect(number("left", 0, true), number("top", 0, true), number("width", 80), number("height", 21));
        c.caption = text("caption");
        c.checked = flag("checked");
        // The control's own -1 is the fallback, so an absent item-index means no selection.
        c.itemIndex = number("item-index", c.itemIndex, true);
        c.dataSet = text("dataset");
        c.field = text("field");
        const QString date = text("date");
        if (!date.isEmpty()) {
            // Only the ISO form yyyy-MM-dd is accepted, the form the writer uses.
            c.date = QDate::fromString(date, Qt::ISODate);
            if (!c.date.isValid())
                fail(QString("атрибут date=\"%1\" не является датой").arg(date));
        }
        const QString result = text("result");
        if (!result.isEmpty()) {
            bool found = false;
            // Looks the name up in the table the writer uses; None cannot be named, so it comes
            // only from an absent attribute.
            for (const auto &[value, name] : kResults)
                if (result == QLatin1String(name)) {
                    c.result = value;
                    found = true;
                }
            if (!found)
                fail(QString("неизвестное значение result \"%1\"").arg(result));
        }
        while (r_.readNextStartElement()) {
            const auto name = r_.name();
            if (name == QLatin1String("font")) {
                TReportFont &f = c.font;
                // Tested with hasAttribute rather than for emptiness, so an explicitly empty
                // family is applied while a missing one keeps the dialog font's.
                if (r_.attributes().hasAttribute("family"))
                    f.family = text("family");
                const QString size = text("size");
                if (!size.isEmpty()) {
                    bool ok = false;
                    f.size = size.toDouble(&ok);
                    // A size of zero, a negative one or one that is not a number fails.
                    if (!ok || f.size <= 0)
                        fail(QString("атрибут size=\"%1\" не является размером").arg(size));
                }
                f.bold = flag("bold");
                f.italic = flag("italic");
                f.underline = flag("underline");
                const QString color = text("color");
                // "none" makes the colour invalid, as the writer writes it; an absent attribute
                // keeps the dialog font's black.
                if (color == "none") {
                    f.color = QColor();
                } else if (!color.isEmpty()) {
                    f.color = QColor::fromString(color);
                    if (!f.color.isValid())
                        fail(QString("атрибут color=\"%1\" не является цветом").arg(color));
                }
                // Moves past the font element and anything inside it, which is ignored rather than
                // rejected.
                r_.skipCurrentElement();
            } else if (name == QLatin1String("item")) {
                c.items << elementText();
            } else if (name == QLatin1String("content")) {
                // A later <content> replaces an earlier one, while repeated <item> elements
                // accumulate.
                c.text = elementText();
            } else {
                fail(QString("неожиданный элемент <%1> в элементе диалога").arg(name.toString()));
            }
        }
        return c;
    }

    QXmlStreamReader &r_;
    const std::function<void(const QString &)> &fail_;
};

} // namespace

void writeDialogPage(QXmlStreamWriter &w, const TDialogPage &page)
{
    w.writeStartElement("dialog");
    writeText(w, "name", page.name);
    writeText(w, "caption", page.caption);
    w.writeAttribute("width", QString::number(page.width));
    w.writeAttribute("height", QString::number(page.height));
    for (const auto &c : page.controls)
        writeControl(w, c);
    w.writeEndElement();
}

TDialogPage readDialogPage(QXmlStreamReader &r, const std::function<void(const QString &what)> &fail)
{
    // The reader must stand on the <dialog> start element; on return it stands on that element's
    // end.
    return DialogReader(r, fail).read();
}
