#include "PdfOutline.h"

#include "EReportError.h"
#include "PreparedReport.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

// What makes the file unusable for the outline; appendPdfOutline names the file around it.
struct EPdfStructure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void broken(const char *what)
{
    throw EPdfStructure(what);
}

// One object of the file's syntax. Numbers, names and strings keep their bytes as written,
// so what is copied into the update reads exactly as before.
struct TPdfValue {
    enum Kind { Null, Bool, Number, Name, String, Array, Dict, Ref };
    Kind kind = Null;
    QByteArray raw;               // Bool, Number, Name (without its slash), String (with its delimiters)
    std::vector<TPdfValue> items; // Array
    std::vector<std::pair<QByteArray, TPdfValue>> entries; // Dict, in the file's order
    int num = 0, gen = 0;                                  // Ref

    const TPdfValue *find(const char *key) const
    {
        for (const auto &[name, value] : entries)
            if (name == key)
                return &value;
        return nullptr;
    }
    bool isName(const char *name) const { return kind == Name && raw == name; }

    QByteArray serialized() const
    {
        switch (kind) {
        case Null:
            return "null";
        case Bool:
        case Number:
        case String:
            return raw;
        case Name:
            return '/' + raw;
        case Ref:
            return QByteArray::number(num) + ' ' + QByteArray::number(gen) + " R";
        case Array: {
            QByteArray out = "[";
            for (const TPdfValue &item : items)
                out += (out.size() > 1 ? " " : "") + item.serialized();
            return out + ']';
        }
        case Dict: {
            QByteArray out = "<<";
            for (const auto &[name, value] : entries)
                out += "\n/" + name + ' ' + value.serialized();
            return out + "\n>>";
        }
        }
        return "null";
    }
};

bool isWhite(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(char c)
{
    return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr;
}

bool isInteger(const QByteArray &token)
{
    return !token.isEmpty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isNumber(const QByteArray &token)
{
    bool ok = false;
    token.toDouble(&ok);
    return ok && !token.isEmpty() &&
           (token[0] == '-' || token[0] == '+' || token[0] == '.' || (token[0] >= '0' && token[0] <= '9'));
}

// Reads the syntax of a PDF file held in memory: tokens, objects, the cross-reference
// tables and the objects they point at.
class TPdfReader {
public:
    explicit TPdfReader(const QByteArray &data) : data_(data) {}

    // The trailer of the newest cross-reference section, and where that section begins.
    const TPdfValue &trailer() const { return trailer_; }
    qsizetype lastXref() const { return lastXref_; }
    // The generation an object is in use under (its number must be known to the tables).
    int generation(int num) const
    {
        const auto it = xref_.find(num);
        if (it == xref_.end() || !it->second.inUse)
            broken("нет объекта, на который указывает ссылка");
        return it->second.gen;
    }

    void readCrossReferences()
    {
        const qsizetype at = data_.lastIndexOf("startxref");
        if (at < 0)
            broken("нет ссылки на таблицу перекрёстных ссылок");
        pos_ = at + 9;
        const QByteArray offset = token();
        if (!isInteger(offset))
            broken("неверная ссылка на таблицу перекрёстных ссылок");
        lastXref_ = offset.toLongLong();
        std::set<qsizetype> seen;
        for (qsizetype section = lastXref_; section >= 0;) {
            if (!seen.insert(section).second)
                broken("таблицы перекрёстных ссылок ссылаются друг на друга по кругу");
            TPdfValue sectionTrailer = readSection(section);
            const TPdfValue *prev = sectionTrailer.find("Prev");
            if (seen.size() == 1)
                trailer_ = sectionTrailer;
            section = prev && prev->kind == TPdfValue::Number && isInteger(prev->raw) ? prev->raw.toLongLong() : -1;
        }
    }

    // The object a reference points at; any other value as it is.
    TPdfValue resolve(const TPdfValue &value)
    {
        if (value.kind != TPdfValue::Ref)
            return value;
        const auto it = xref_.find(value.num);
        if (it == xref_.end() || !it->second.inUse)
            return {}; // a reference to a missing object is the null object
        pos_ = it->second.offset;
        if (token().toInt() != value.num || token().toInt() != it->second.gen || token() != "obj")
            broken("объект не стоит там, где его указывает таблица");
        TPdfValue object = parse(0);
        if (object.kind == TPdfValue::Ref)
            broken("объект состоит из одной ссылки");
        return object;
    }

private:
    struct TEntry {
        qsizetype offset = 0;
        int gen = 0;
        bool inUse = false;
    };

    // One classic table: its subsections of entries, then its trailer. Entries met in a
    // newer section before stay.
    TPdfValue readSection(qsizetype offset)
    {
        if (offset >= data_.size())
            broken("таблица перекрёстных ссылок за концом файла");
        pos_ = offset;
        if (token() != "xref")
            broken("таблица перекрёстных ссылок записана потоком (такие файлы не поддерживаются)");
        for (;;) {
            const QByteArray first = token();
            if (first == "trailer")
                break;
            const QByteArray count = token();
            if (!isInteger(first) || !isInteger(count))
                broken("неверная таблица перекрёстных ссылок");
            const int start = first.toInt();
            for (int i = 0, n = count.toInt(); i < n; ++i) {
                const QByteArray entryOffset = token(), entryGen = token(), type = token();
                if (!isInteger(entryOffset) || !isInteger(entryGen) || (type != "n" && type != "f"))
                    broken("неверная строка таблицы перекрёстных ссылок");
                xref_.try_emplace(start + i, TEntry{entryOffset.toLongLong(), entryGen.toInt(), type == "n"});
            }
        }
        TPdfValue dict = parse(0);
        if (dict.kind != TPdfValue::Dict)
            broken("неверный словарь trailer");
        return dict;
    }

    char peek() const { return pos_ < data_.size() ? data_[pos_] : '\0'; }
    bool atEnd() const { return pos_ >= data_.size(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = data_[pos_];
            if (c == '%') {
                while (!atEnd() && data_[pos_] != '\n' && data_[pos_] != '\r')
                    ++pos_;
            } else if (isWhite(c)) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // A run of regular characters after any space (empty at a delimiter or the end).
    QByteArray token()
    {
        skipSpace();
        const qsizetype begin = pos_;
        while (!atEnd() && !isWhite(data_[pos_]) && !isDelimiter(data_[pos_]))
            ++pos_;
        return data_.mid(begin, pos_ - begin);
    }

    TPdfValue parse(int depth)
    {
        if (depth > 64)
            broken("слишком глубокая вложенность объектов");
        skipSpace();
        if (atEnd())
            broken("файл оборван");
        TPdfValue value;
        const char c = data_[pos_];
        if (c == '<' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
            pos_ += 2;
            value.kind = TPdfValue::Dict;
            for (;;) {
                skipSpace();
                if (data_.mid(pos_, 2) == ">>") {
                    pos_ += 2;
                    break;
                }
                if (peek() != '/')
                    broken("ключ словаря не является именем");
                ++pos_;
                QByteArray key = token();
                value.entries.emplace_back(std::move(key), parse(depth + 1));
            }
        } else if (c == '<') {
            const qsizetype end = data_.indexOf('>', pos_);
            if (end < 0)
                broken("файл оборван");
            value.kind = TPdfValue::String;
            value.raw = data_.mid(pos_, end + 1 - pos_);
            pos_ = end + 1;
        } else if (c == '(') {
            const qsizetype begin = pos_;
            int open = 0;
            do {
                if (atEnd())
                    broken("файл оборван");
                const char s = data_[pos_++];
                if (s == '\\')
                    ++pos_;
                else if (s == '(')
                    ++open;
                else if (s == ')')
                    --open;
            } while (open > 0);
            value.kind = TPdfValue::String;
            value.raw = data_.mid(begin, pos_ - begin);
        } else if (c == '[') {
            ++pos_;
            value.kind = TPdfValue::Array;
            for (;;) {
                skipSpace();
                if (peek() == ']') {
                    ++pos_;
                    break;
                }
                value.items.push_back(parse(depth + 1));
            }
        } else if (c == '/') {
            ++pos_;
            value.kind = TPdfValue::Name;
            value.raw = token();
        } else {
            const QByteArray word = token();
            if (word == "true" || word == "false") {
                value.kind = TPdfValue::Bool;
                value.raw = word;
            } else if (word == "null") {
                value.kind = TPdfValue::Null;
            } else if (isNumber(word)) {
                value.kind = TPdfValue::Number;
                value.raw = word;
                // "12 0 R" is a reference.
                const qsizetype after = pos_;
                const QByteArray gen = isInteger(word) ? token() : QByteArray();
                if (isInteger(gen) && token() == "R") {
                    value.kind = TPdfValue::Ref;
                    value.num = word.toInt();
                    value.gen = gen.toInt();
                } else {
                    pos_ = after;
                }
            } else {
                broken("непонятный объект");
            }
        }
        return value;
    }

    const QByteArray &data_;
    qsizetype pos_ = 0;
    std::map<int, TEntry> xref_;
    TPdfValue trailer_;
    qsizetype lastXref_ = 0;
};

double numberOf(const TPdfValue &value)
{
    if (value.kind != TPdfValue::Number)
        broken("ожидалось число");
    return value.raw.toDouble();
}

// A page of the file: the reference a destination names, and its box.
struct TPdfPage {
    TPdfValue ref;
    double left = 0, bottom = 0, right = 0, top = 0;
};

// The pages in their order, walking the page tree from the node `node` refers to. A page
// without a media box of its own takes its nearest ancestor's.
void collectPages(TPdfReader &reader, const TPdfValue &node, const TPdfValue *inheritedBox,
                  std::vector<TPdfPage> &pages, std::set<int> &seen)
{
    if (node.kind != TPdfValue::Ref || !seen.insert(node.num).second)
        broken("неверное дерево страниц");
    const TPdfValue dict = reader.resolve(node);
    if (dict.kind != TPdfValue::Dict)
        broken("неверное дерево страниц");
    TPdfValue box;
    if (const TPdfValue *own = dict.find("MediaBox"))
        box = reader.resolve(*own);
    else if (inheritedBox)
        box = *inheritedBox;
    const TPdfValue *type = dict.find("Type");
    const TPdfValue *kids = dict.find("Kids");
    if ((type && type->isName("Pages")) || (!type && kids)) {
        if (!kids)
            broken("неверное дерево страниц");
        const TPdfValue list = reader.resolve(*kids);
        if (list.kind != TPdfValue::Array)
            broken("неверное дерево страниц");
        for (const TPdfValue &kid : list.items)
            collectPages(reader, kid, box.kind == TPdfValue::Array ? &box : nullptr, pages, seen);
        return;
    }
    if (box.kind != TPdfValue::Array || box.items.size() != 4)
        broken("у страницы нет размеров");
    double corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = numberOf(reader.resolve(box.items[size_t(i)]));
    pages.push_back({node, std::min(corners[0], corners[2]), std::min(corners[1], corners[3]),
                     std::max(corners[0], corners[2]), std::max(corners[1], corners[3])});
}

// A text string: plain ASCII as a literal, anything else UTF-16BE with its byte order mark.
QByteArray textString(const QString &text)
{
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
    if (ascii) {
        QByteArray out = "(";
        for (const QChar c : text) {
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += char(c.unicode());
        }
        return out + ')';
    }
    QByteArray out = "<FEFF";
    for (const QChar unit : text) // UTF-16 code units, surrogate pairs as they are
        out += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

TPdfValue refTo(int num, int gen = 0)
{
    TPdfValue value;
    value.kind = TPdfValue::Ref;
    value.num = num;
    value.gen = gen;
    return value;
}

TPdfValue plain(TPdfValue::Kind kind, const QByteArray &raw)
{
    TPdfValue value;
    value.kind = kind;
    value.raw = raw;
    return value;
}

// The outline as a tree: each entry under the last entry of the level above it.
struct TOutlineNode {
    const TOutlineItem *item = nullptr;
    int parent = -1;          // index of the parent node, -1 for the outermost
    int prev = -1, next = -1; // its siblings' indexes, -1 for none
    int depth = 0;
    std::vector<int> children;
    int shown = 0; // the descendants shown when the node is open

    // The outermost entries show their children; deeper ones start closed.
    bool open() const { return depth == 0; }
};

std::vector<TOutlineNode> outlineTree(const std::vector<TOutlineItem> &outline, std::vector<int> &roots)
{
    std::vector<TOutlineNode> nodes(outline.size());
    std::vector<int> parents;
    for (size_t i = 0; i < outline.size(); ++i) {
        const int depth = std::clamp(outline[i].level, 0, int(parents.size()));
        parents.resize(size_t(depth));
        TOutlineNode &node = nodes[i];
        node.item = &outline[i];
        node.depth = depth;
        node.parent = depth == 0 ? -1 : parents.back();
        std::vector<int> &siblings = node.parent < 0 ? roots : nodes[size_t(node.parent)].children;
        if (!siblings.empty()) {
            node.prev = siblings.back();
            nodes[size_t(node.prev)].next = int(i);
        }
        siblings.push_back(int(i));
        parents.push_back(int(i));
    }
    // Children follow their parents, so counting backwards finds them counted.
    for (size_t i = nodes.size(); i-- > 0;)
        for (const int child : nodes[i].children)
            nodes[i].shown += 1 + (nodes[size_t(child)].open() ? nodes[size_t(child)].shown : 0);
    return nodes;
}

// The bytes appended to the file: new objects (or new versions of old ones), then a
// cross-reference section for them and a trailer pointing back at the file's last section.
class TUpdateWriter {
public:
    explicit TUpdateWriter(const QByteArray &file) : base_(file.size())
    {
        if (!file.endsWith('\n') && !file.endsWith('\r'))
            bytes_ += '\n';
    }

    void object(int num, int gen, const QByteArray &body)
    {
        entries_[num] = {base_ + bytes_.size(), gen};
        bytes_ += QByteArray::number(num) + ' ' + QByteArray::number(gen) + " obj\n" + body + "\nendobj\n";
    }

    // The update, ended by its section (a subsection per run of numbers) and a trailer that
    // keeps the last one's entries but its size and its link to the section before.
    QByteArray finish(TPdfValue trailer, qsizetype previousSection)
    {
        const qsizetype section = base_ + bytes_.size();
        bytes_ += "xref\n";
        for (auto run = entries_.begin(); run != entries_.end();) {
            auto end = std::next(run);
            while (end != entries_.end() && end->first == std::prev(end)->first + 1)
                ++end;
            bytes_ += QByteArray::number(run->first) + ' ' + QByteArray::number(std::distance(run, end)) + '\n';
            for (; run != end; ++run)
                bytes_ += QByteArray::number(run->second.first).rightJustified(10, '0') + ' ' +
                          QByteArray::number(run->second.second).rightJustified(5, '0') + " n\r\n";
        }
        const TPdfValue *oldSize = trailer.find("Size");
        const int size = std::max(oldSize ? oldSize->raw.toInt() : 0, std::prev(entries_.end())->first + 1);
        std::erase_if(trailer.entries,
                      [](const auto &e) { return e.first == "Size" || e.first == "Prev" || e.first == "XRefStm"; });
        trailer.entries.emplace(trailer.entries.begin(), "Size", plain(TPdfValue::Number, QByteArray::number(size)));
        trailer.entries.emplace_back("Prev", plain(TPdfValue::Number, QByteArray::number(previousSection)));
        return bytes_ + "trailer\n" + trailer.serialized() + "\nstartxref\n" + QByteArray::number(section) +
               "\n%%EOF\n";
    }

private:
    qsizetype base_;
    QByteArray bytes_;
    std::map<int, std::pair<qsizetype, int>> entries_; // number: offset, generation
};

// The outline's objects: its dictionary numbered `first`, the items after it in order.
void writeOutline(TUpdateWriter &writer, const std::vector<TOutlineItem> &outline, const std::vector<TPdfPage> &pages,
                  int first)
{
    std::vector<int> roots;
    const std::vector<TOutlineNode> nodes = outlineTree(outline, roots);
    const auto item = [first](int node) { return refTo(first + 1 + node).serialized(); };

    int shown = 0;
    for (const int r : roots)
        shown += 1 + (nodes[size_t(r)].open() ? nodes[size_t(r)].shown : 0);
    writer.object(first, 0,
                  "<<\n/Type /Outlines\n/First " + item(roots.front()) + "\n/Last " + item(roots.back()) + "\n/Count " +
                      QByteArray::number(shown) + "\n>>");

    for (size_t i = 0; i < nodes.size(); ++i) {
        const TOutlineNode &node = nodes[i];
        QByteArray body = "<<\n/Title " + textString(node.item->text);
        body += "\n/Parent " + (node.parent < 0 ? refTo(first).serialized() : item(node.parent));
        if (node.prev >= 0)
            body += "\n/Prev " + item(node.prev);
        if (node.next >= 0)
            body += "\n/Next " + item(node.next);
        if (!node.children.empty()) {
            body += "\n/First " + item(node.children.front()) + "\n/Last " + item(node.children.back());
            body += "\n/Count " + QByteArray::number(node.open() ? node.shown : -node.shown);
        }
        // An entry of a page the file does not have stays in the tree without a target.
        if (node.item->page >= 0 && size_t(node.item->page) < pages.size()) {
            const TPdfPage &page = pages[size_t(node.item->page)];
            const double top = std::clamp(page.top - node.item->top * 72.0 / 25.4, page.bottom, page.top);
            body += "\n/Dest [" + page.ref.serialized() + " /XYZ " + QByteArray::number(page.left, 'f', 2) + ' ' +
                    QByteArray::number(top, 'f', 2) + " null]";
        }
        writer.object(first + 1 + int(i), 0, body + "\n>>");
    }
}

} // namespace

namespace {

// Appends an update to the file: `build` writes its objects and gives the trailer it ends with.
// The file is read whole and written only when the update is made, so a file that cannot be
// understood stays as it was.
void appendUpdate(const QString &fileName, const QString &what,
                  const std::function<TPdfValue(TPdfReader &, TUpdateWriter &)> &build)
{
    const auto failed = [&](const QString &why) {
        return EReportError(QString("Не удалось записать %1 в %2: %3").arg(what, fileName, why));
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw failed(file.errorString());
    const QByteArray data = file.readAll();
    file.close();

    QByteArray update;
    try {
        TPdfReader reader(data);
        reader.readCrossReferences();
        if (reader.trailer().find("Encrypt"))
            broken("файл зашифрован");
        const TPdfValue *size = reader.trailer().find("Size");
        if (!size || !isInteger(size->raw))
            broken("неверный словарь trailer");
        TUpdateWriter writer(data);
        const TPdfValue trailer = build(reader, writer);
        update = writer.finish(trailer, reader.lastXref());
    } catch (const EPdfStructure &e) {
        throw failed(QString::fromUtf8(e.what()));
    }

    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(update) != update.size() || !file.flush())
        throw failed(file.errorString());
    file.close();
}

} // namespace

void appendPdfOutline(const QString &fileName, const std::vector<TOutlineItem> &outline)
{
    if (outline.empty())
        return;
    appendUpdate(fileName, QStringLiteral("оглавление"), [&](TPdfReader &reader, TUpdateWriter &writer) {
        const TPdfValue &trailer = reader.trailer();
        const TPdfValue *root = trailer.find("Root");
        if (!root || root->kind != TPdfValue::Ref)
            broken("неверный словарь trailer");
        TPdfValue catalog = reader.resolve(*root);
        const TPdfValue *pagesRoot = catalog.find("Pages");
        if (catalog.kind != TPdfValue::Dict || !pagesRoot)
            broken("неверный каталог документа");
        std::vector<TPdfPage> pages;
        std::set<int> seen;
        collectPages(reader, *pagesRoot, nullptr, pages, seen);

        const int outlines = trailer.find("Size")->raw.toInt();
        writeOutline(writer, outline, pages, outlines);
        // The catalog again, now naming the outline and opening its pane.
        std::erase_if(catalog.entries,
                      [](const auto &entry) { return entry.first == "Outlines" || entry.first == "PageMode"; });
        catalog.entries.emplace_back("Outlines", refTo(outlines));
        catalog.entries.emplace_back("PageMode", plain(TPdfValue::Name, "UseOutlines"));
        writer.object(root->num, reader.generation(root->num), catalog.serialized());
        return trailer;
    });
}

void appendPdfAuthor(const QString &fileName, const QString &author)
{
    if (author.isEmpty())
        return;
    appendUpdate(fileName, QStringLiteral("автора"), [&](TPdfReader &reader, TUpdateWriter &writer) {
        TPdfValue trailer = reader.trailer();
        const TPdfValue *info = trailer.find("Info");
        if (info && info->kind == TPdfValue::Ref) {
            // The information dictionary again, with the author.
            TPdfValue dict = reader.resolve(*info);
            if (dict.kind != TPdfValue::Dict)
                broken("неверный словарь сведений о документе");
            std::erase_if(dict.entries, [](const auto &entry) { return entry.first == "Author"; });
            dict.entries.emplace_back("Author", plain(TPdfValue::String, textString(author)));
            writer.object(info->num, reader.generation(info->num), dict.serialized());
        } else {
            const int num = trailer.find("Size")->raw.toInt();
            writer.object(num, 0, "<<\n/Author " + textString(author) + "\n>>");
            std::erase_if(trailer.entries, [](const auto &entry) { return entry.first == "Info"; });
            trailer.entries.emplace_back("Info", refTo(num));
        }
        return trailer;
    });
}
