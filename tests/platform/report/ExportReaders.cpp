/*
 * Helpers for report tests that check exported files by reading them with outside tools rather
 * than the program's own code. runProgram starts every process; the poppler wrappers parse its
 * standard output, officeConvert runs headless soffice, and pythonJson runs one of the embedded
 * Python scripts and returns the JSON object it prints. Each script takes the file path as
 * sys.argv[1] (the image reader takes several) and prints one JSON object. readerInstalled turns a
 * missing tool into a gtest failure that names the Debian package to install.
 */
#include "ExportReaders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <string>

// A start or finish failure returns the TRun as it was constructed, with no output captured; a
// crash returns exit code -1 with whatever output was written.
TRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    TRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return run;
    // Closing standard input at once lets a tool that reads stdin see its end instead of waiting
    // for the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // An overrunning process is killed and then waited for, so it does not outlive the call.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() only means something on a normal exit, so a crash becomes -1, which neither
    // officeConvert nor pythonJson accepts as success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

bool haveProgram(const QString &name)
{
    // findExecutable searches PATH; an empty result means the program is not there.
    return !QStandardPaths::findExecutable(name).isEmpty();
}

::testing::AssertionResult readerInstalled(const QString &program)
{
    if (haveProgram(program))
        return ::testing::AssertionSuccess();
    // The package hint defaults to the program's own name; pdf tools come from poppler-utils and
    // soffice needs both packages listed.
    QString package = program;
    if (program.startsWith("pdf"))
        package = "poppler-utils";
    else if (program == "soffice")
        package = "libreoffice-writer-nogui and libreoffice-calc-nogui";
    return ::testing::AssertionFailure() << program.toStdString() << " is not installed, and the test cannot read "
                                         << "its output without it: scripts/setup installs it (Debian package "
                                         << package.toStdString() << ")";
}

QString pdfText(const QString &pdf)
{
    // The trailing "-" makes pdftotext write to standard output, and -enc UTF-8 matches the
    // fromUtf8 decoding.
    return QString::fromUtf8(runProgram("pdftotext", {"-enc", "UTF-8", pdf, "-"}).out);
}

int pdfPages(const QString &pdf)
{
    const QString info = QString::fromUtf8(runProgram("pdfinfo", {pdf}).out);
    // MultilineOption lets ^ match at every line of the pdfinfo report, so "Pages:   3" gives 3;
    // with no such line the result is -1.
    const auto match = QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QList<QSize> pdfImageSizes(const QString &pdf)
{
    QList<QSize> sizes;
    const QStringList lines = QString::fromUtf8(runProgram("pdfimages", {"-list", pdf}).out).split('\n');
    // The first two lines are the listing's header; simplified() collapses the column padding so
    // fields split on single spaces.
    for (const QString &line : lines.mid(2)) {
        const QStringList fields = line.simplified().split(' ');
        // Only rows whose type column reads image are kept, with columns 3 and 4 as width and
        // height: "1 0 image 640 480 rgb" gives QSize(640, 480). Short lines and other types are
        // dropped.
        if (fields.size() > 4 && fields[2] == "image")
            sizes << QSize(fields[3].toInt(), fields[4].toInt());
    }
    return sizes;
}

QStringList pdfFonts(const QString &pdf)
{
    // name type encoding emb sub uni object ID: the columns are fixed by the header's dashes.
    const QStringList lines = QString::fromUtf8(runProgram("pdffonts", {pdf}).out).split('\n');
    QStringList fonts;
    // Without the header and its dash line there is nothing to read.
    if (lines.size() < 2)
        return fonts;
    // Each dash group spans one column; the first three widths plus a separating space each give
    // where emb starts, e.g. widths 36, 17 and 16 put it at 72.
    const QStringList dashes = lines[1].split(' ', Qt::SkipEmptyParts);
    int embStart = 0;
    // The size check keeps a short dash line from being indexed past its end.
    for (int i = 0; i < 3 && i < dashes.size(); ++i)
        embStart += static_cast<int>(dashes[i].size()) + 1;
    for (int i = 2; i < lines.size(); ++i) {
        // Blank lines, such as the one after the final newline, are skipped.
        if (lines[i].trimmed().isEmpty())
            continue;
        // Each entry is the first word of the name column, a space, and the first word found from
        // the emb column onward, its yes or no.
        fonts << lines[i].section(' ', 0, 0) + ' ' +
                     lines[i].mid(embStart).section(' ', 0, 0, QString::SectionSkipEmpty);
    }
    return fonts;
}

QString officeConvert(const QString &file, const QString &format, const QString &outDir)
{
    // The soffice profile is a file URL inside outDir, so each conversion uses its own settings
    // directory instead of a shared one.
    const QString profile = QUrl::fromLocalFile(QDir(outDir).filePath("lo-profile")).toString();
    const TRun run = runProgram("soffice", {"-env:UserInstallation=" + profile, "--headless", "--norestore",
                                            "--convert-to", format, "--outdir", outDir, file});
    // A format may carry a filter after a colon; only the part before it is the extension, so
    // "pdf:filter" gives pdf.
    const QString extension = format.section(':', 0, 0);
    // The output is looked for under outDir by the input's complete base name, so /in/a.b.ods
    // converted to pdf is expected as outDir/a.b.pdf.
    const QString converted = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + '.' + extension);
    // An empty string means failure, by exit code or because nothing was written under the
    // expected name.
    return run.exitCode == 0 && QFileInfo::exists(converted) ? converted : QString();
}

QJsonObject pythonJson(const QString &program, const QStringList &arguments)
{
    QJsonObject failed;
    // A missing python3 is reported through the same "error" key as a failed script, so callers
    // check one field.
    if (const auto installed = readerInstalled("python3"); !installed) {
        failed["error"] = QString::fromUtf8(installed.message());
        return failed;
    }
    // The script text goes in with -c, and the arguments follow as sys.argv[1] onward.
    const TRun run = runProgram("python3", QStringList{"-c", program} + arguments);
    const QJsonDocument doc = QJsonDocument::fromJson(run.out);
    // A non-zero exit or output that is not one JSON object yields the last 2000 bytes of standard
    // error, which keeps the end of a traceback.
    if (run.exitCode != 0 || !doc.isObject()) {
        failed["error"] = QString::fromUtf8(run.err.right(2000));
        return failed;
    }
    return doc.object();
}

// Cells of the first sheet with their values, types and formats; columns, merges, breaks.
const char *const kXlsxReader = R"PY(
import json, sys, zipfile, re
import xml.etree.ElementTree as ET
NS = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
BUILTIN = {0: 'General', 1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 9: '0%', 10: '0.00%',
           14: 'mm-dd-yy', 15: 'd-mmm-yy', 16: 'd-mmm', 17: 'mmm-yy', 22: 'm/d/yy h:mm', 49: '@'}
z = zipfile.ZipFile(sys.argv[1])
strings = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', NS):
        strings.append(''.join(t.text or '' for t in si.iter('{%s}t' % NS['m'])))
styles = ET.fromstring(z.read('xl/styles.xml'))
fmts = dict(BUILTIN)
for f in styles.findall('m:numFmts/m:numFmt', NS):
    fmts[int(f.get('numFmtId'))] = f.get('formatCode')
fonts = [{'bold': f.find('m:b', NS) is not None, 'italic': f.find('m:i', NS) is not None,
          'name': (f.find('m:name', NS).get('val') if f.find('m:name', NS) is not None else '')}
         for f in styles.findall('m:fonts/m:font', NS)]
borders = [any(side.get('style') for side in b) for b in styles.findall('m:borders/m:border', NS)]
xfs = styles.findall('m:cellXfs/m:xf', NS)
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
cols = []
for c in sheet.findall('m:cols/m:col', NS):
    for i in range(int(c.get('min')), int(c.get('max')) + 1):
        cols.append(float(c.get('width')))
cells = []
for row in sheet.findall('m:sheetData/m:row', NS):
    for c in row.findall('m:c', NS):
        t = c.get('t', 'n')
        v = c.find('m:v', NS)
        xf = xfs[int(c.get('s', '0'))]
        cell = {'ref': c.get('r'), 'row': int(re.sub('[A-Z]', '', c.get('r'))),
                'format': fmts.get(int(xf.get('numFmtId', '0')), '?'),
                'bold': fonts[int(xf.get('fontId', '0'))]['bold'],
                'font': fonts[int(xf.get('fontId', '0'))]['name'],
                'border': borders[int(xf.get('borderId', '0'))]}
        if t == 's':
            cell['type'] = 'string'; cell['text'] = strings[int(v.text)]
        elif t == 'inlineStr':
            cell['type'] = 'string'; cell['text'] = ''.join(x.text or '' for x in c.iter('{%s}t' % NS['m']))
        elif t == 'str':
            cell['type'] = 'string'; cell['text'] = v.text or ''
        elif v is not None:
            cell['type'] = 'number'; cell['number'] = float(v.text)
        else:
            cell['type'] = 'blank'
        cells.append(cell)
merges = [m.get('ref') for m in sheet.findall('m:mergeCells/m:mergeCell', NS)]
breaks = [int(b.get('id')) for b in sheet.findall('m:rowBreaks/m:brk', NS)]
pictures = 0
for n in z.namelist():
    if n.startswith('xl/drawings/drawing') and n.endswith('.xml'):
        pictures += len(re.findall(r'<xdr:pic>', z.read(n).decode()))
print(json.dumps({'cells': cells, 'cols': cols, 'merges': merges, 'breaks': breaks, 'pictures': pictures}))
)PY";

// The package's first entry, and the cells of every table with their value types.
const char *const kXlsxCellLookReader = R"PY(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
styles = ET.fromstring(z.read('xl/styles.xml'))
def color(e):
    if e is None or e.get('rgb') is None:
        return ''
    return '#' + e.get('rgb')[-6:].lower()
fills = []
for f in styles.find(M + 'fills'):
    p = f.find(M + 'patternFill')
    fills.append(color(p.find(M + 'fgColor')) if p is not None and p.get('patternType') == 'solid' else '')
borders = []
for b in styles.find(M + 'borders'):
    sides = {}
    for side in ('left', 'top', 'right', 'bottom'):
        e = b.find(M + side)
        sides[side] = {'style': e.get('style'), 'color': color(e.find(M + 'color'))} \
            if e is not None and e.get('style') else None
    borders.append(sides)
xfs = [(int(x.get('borderId', '0')), int(x.get('fillId', '0'))) for x in styles.find(M + 'cellXfs')]
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')):
        shared.append(''.join(t.text or '' for t in si.iter(M + 't')))
def position(ref):
    m = re.match(r'([A-Z]+)(\d+)', ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, col - 1
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
cells = []
for c in sheet.iter(M + 'c'):
    row, col = position(c.get('r'))
    border, fill = xfs[int(c.get('s', '0'))]
    v = c.find(M + 'v')
    text = ''
    if c.get('t') == 's' and v is not None:
        text = shared[int(v.text)]
    elif c.get('t') == 'inlineStr':
        text = ''.join(t.text or '' for t in c.iter(M + 't'))
    elif v is not None:
        text = v.text or ''
    cell = {'table': 0, 'row': row, 'col': col, 'text': text, 'bg': fills[fill]}
    cell.update(borders[border])
    cells.append(cell)
print(json.dumps({'cells': cells}, ensure_ascii=False))
)PY";

// Border and background of every cell of every table in an ODF file. Cell styles come from
// content.xml and styles.xml; each side takes border-side or else border, and side() keeps the
// first word starting with a letter as the style and the # word as colour, so "0.5pt solid
// #000000" gives solid and #000000. Repeats and spans expand into one entry per position; placed
// keeps the first cell claiming a position, so a spanned area shows the spanning cell's look and
// text. Once row passes 10000, a repeated row stops expanding.
const char *const kOdfCellLookReader = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
S = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
F = '{urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0}'
z = zipfile.ZipFile(sys.argv[1])
content = ET.fromstring(z.read('content.xml'))
def side(value):
    if not value or value == 'none':
        return None
    words = value.split()
    style = next((w for w in words if w[0].isalpha()), '')
    color = next((w.lower() for w in words if w.startswith('#')), '')
    return {'style': style, 'color': color} if style not in ('', 'none', 'hidden') else None
looks = {}
for root in (content, ET.fromstring(z.read('styles.xml'))):
    for st in root.iter(S + 'style'):
        p = st.find(S + 'table-cell-properties')
        if st.get(S + 'family') != 'table-cell' or p is None:
            continue
        look = {}
        for name in ('left', 'top', 'right', 'bottom'):
            look[name] = side(p.get(F + 'border-' + name, p.get(F + 'border')))
        bg = p.get(F + 'background-color', '')
        look['bg'] = '' if bg == 'transparent' else bg.lower()
        looks[st.get(S + 'name')] = look
none = {'left': None, 'top': None, 'right': None, 'bottom': None, 'bg': ''}
cells = []
for t, table in enumerate(content.iter(T + 'table')):
    placed = {}
    row = 0
    for r in table.iter(T + 'table-row'):
        for _ in range(int(r.get(T + 'number-rows-repeated', '1'))):
            col = 0
            for c in r:
                n = int(c.get(T + 'number-columns-repeated', '1'))
                if c.tag == T + 'table-cell':
                    look = looks.get(c.get(T + 'style-name'), none)
                    text = '\n'.join(''.join(p.itertext()) for p in c
                                     if p.tag.endswith('}p') or p.tag.endswith('}h'))
                    rows = int(c.get(T + 'number-rows-spanned', '1'))
                    cols = int(c.get(T + 'number-columns-spanned', '1'))
                    for k in range(n):
                        for dr in range(rows):
                            for dc in range(cols):
                                key = (row + dr, col + k + dc)
                                if key not in placed:
                                    placed[key] = dict(look, text=text)
                col += n
            row += 1
            if row > 10000:
                break
    for (r, c), look in sorted(placed.items()):
        cells.append(dict(look, table=t, row=r, col=c))
print(json.dumps({'cells': cells}, ensure_ascii=False))
)PY";

// Cells, rows, tables and page breaks of an ODS file, plus its zip layout: the first entry's name
// and whether it is stored uncompressed, the mimetype text and every entry name. A style breaks
// the page when its row or table properties set break-before to page or it names a master page; a
// table's break counts only from the second table, a row's every time. Repeated rows count once,
// and row numbers run on across tables from 1, so with two three-row tables the second table's
// first row is 4.
const char *const kOdsReader = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
X = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'
S = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
F = '{urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0}'
content = ET.fromstring(z.read('content.xml'))
breaks = set()
for st in content.iter(S + 'style'):
    props = st.find(S + 'table-row-properties')
    if props is None:
        props = st.find(S + 'table-properties')
    # A page style set on a table starts a new page too (but on the document's first).
    if (props is not None and props.get(F + 'break-before') == 'page') or st.get(S + 'master-page-name'):
        breaks.add(st.get(S + 'name'))
cells = []
rows = 0
page_breaks = 0
tables = 0
for table in content.iter(T + 'table'):
    tables += 1
    if table.get(T + 'style-name') in breaks and tables > 1:
        page_breaks += 1
    for row in table.iter(T + 'table-row'):
        rows += 1
        if row.get(T + 'style-name') in breaks:
            page_breaks += 1
        for c in row:
            if c.tag != T + 'table-cell':
                continue
            text = '\n'.join(''.join(p.itertext()) for p in c.findall(X + 'p'))
            cells.append({'row': rows, 'type': c.get(O + 'value-type', ''), 'value': c.get(O + 'value', ''),
                          'date': c.get(O + 'date-value', ''), 'text': text,
                          'span': int(c.get(T + 'number-columns-spanned', '1'))})
print(json.dumps({'first': first.filename, 'stored': first.compress_type == zipfile.ZIP_STORED,
                  'mimetype': z.read('mimetype').decode(), 'names': z.namelist(), 'cells': cells,
                  'tables': tables, 'pageBreaks': page_breaks}))
)PY";

// Pages, their texts, and the pictures embedded as data: addresses.
const char *const kHtmlReader = R"PY(
import base64, json, sys
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.pages = 0; self.texts = []; self.images = 0; self.pngs = 0; self.external = 0
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'div' and 'page' in (a.get('class') or '').split():
            self.pages += 1
        if tag == 'img':
            src = a.get('src') or ''
            self.images += 1
            if src.startswith('data:image/png;base64,'):
                if base64.b64decode(src.split(',', 1)[1])[:8] == b'\x89PNG\r\n\x1a\n':
                    self.pngs += 1
            else:
                self.external += 1
    def handle_data(self, data):
        if data.strip():
            self.texts.append(data)
r = Reader()
r.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'pages': r.pages, 'text': '\n'.join(r.texts), 'images': r.images, 'pngs': r.pngs,
                  'external': r.external}))
)PY";

// Width and height of PNG and JPEG files from their headers.
const char *const kImageReader = R"PY(
import json, struct, sys
out = []
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    if data[:8] == b'\x89PNG\r\n\x1a\n':
        w, h = struct.unpack('>II', data[16:24]); kind = 'png'
    elif data[:2] == b'\xff\xd8':
        i = 2; w = h = 0; kind = 'jpeg'
        while i < len(data):
            marker, size = data[i + 1], struct.unpack('>H', data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):
                h, w = struct.unpack('>HH', data[i + 5:i + 9]); break
            i += 2 + size
    else:
        kind = 'unknown'; w = h = 0
    out.append({'kind': kind, 'width': w, 'height': h})
print(json.dumps({'images': out}))
)PY";

// An enhanced metafile checked record by record: the record types in order, whether the
// header's byte and record counts and signature agree with the file, the header's bounds
// (device units) and frame (0.01 mm), and the stretched bitmaps' sizes and bit depths.
namespace {
// Python source of emf_check, prefixed to the RTF and zip readers after their import line, which
// supplies struct. Each record starts with a little-endian type and byte size; the walk stops at
// badRecordAt when a size is under 8, not a multiple of 4, or runs past the data, and recordsEnd
// equals size when the records cover the data exactly. Type 1 is read as the header and type 81 as
// a stretched bitmap, whose rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) // 32
// * 4 = 32 bytes per row.
const std::string kEmfCheck = R"PY(
def emf_check(data):
    res = {'size': len(data), 'types': [], 'bitmaps': []}
    off = 0
    while off + 8 <= len(data):
        kind, size = struct.unpack_from('<II', data, off)
        if size < 8 or size % 4 or off + size > len(data):
            res['badRecordAt'] = off
            break
        res['types'].append(kind)
        if kind == 1:
            res['bounds'] = list(struct.unpack_from('<4i', data, off + 8))
            res['frame'] = list(struct.unpack_from('<4i', data, off + 24))
            sig, ver, nbytes, nrec = struct.unpack_from('<IIII', data, off + 40)
            res['signatureOk'] = sig == 0x464D4520
            res['nBytes'] = nbytes
            res['nRecords'] = nrec
            res['device'] = list(struct.unpack_from('<2i', data, off + 72))
            res['millimeters'] = list(struct.unpack_from('<2i', data, off + 80))
        elif kind == 81:
            cx_src, cy_src = struct.unpack_from('<2i', data, off + 40)
            off_bmi, cb_bmi, off_bits, cb_bits = struct.unpack_from('<4I', data, off + 48)
            cx_dest, cy_dest = struct.unpack_from('<2i', data, off + 72)
            bi_size, w, h, planes, bits = struct.unpack_from('<IiiHH', data, off + off_bmi)
            stride = (w * bits + 31) // 32 * 4
            res['bitmaps'].append({'width': w, 'height': h, 'bits': bits, 'src': [cx_src, cy_src],
                                   'dest': [cx_dest, cy_dest],
                                   'fits': off_bits >= off_bmi + cb_bmi and off_bits + cb_bits <= size
                                           and cb_bits >= stride * abs(h) and bi_size == 40})
        off += size
    res['recordsEnd'] = off
    return res
)PY";

// The sections of an RTF file read token by token: each section's header and footer text,
// the body's text, and every picture with its sizes (a metafile checked as above).
const std::string kRtfReaderText = "import json, struct, sys\n" + kEmfCheck + R"PY(
data = open(sys.argv[1], 'rb').read().decode('latin-1')
sections = [{'header': '', 'footer': ''}]
body = []
pictures = []
stack = []
dest = 'body'
fresh = False
skip = 0
pict = None
i = 0
def put(text):
    global skip
    if dest == 'body':
        body.append(text)
    elif dest in ('header', 'footer'):
        sections[-1][dest] += text
while i < len(data):
    c = data[i]
    if c == '{':
        stack.append((dest, pict)); fresh = True; i += 1; continue
    if c == '}':
        if dest == 'pict' and pict is not None and stack and stack[-1][0] != 'pict':
            raw = bytes.fromhex(''.join(pict.pop('hex')))
            if pict.get('emfblip'):
                pict['emf'] = emf_check(raw)
            pictures.append(pict)
        dest, pict = stack.pop(); fresh = False; i += 1; continue
    if c == '\\':
        j = i + 1
        if j < len(data) and data[j].isalpha():
            while j < len(data) and data[j].isalpha(): j += 1
            word = data[i + 1:j]
            k = j
            if k < len(data) and (data[k] == '-' or data[k].isdigit()):
                k += 1
                while k < len(data) and data[k].isdigit(): k += 1
            arg = data[j:k]
            if k < len(data) and data[k] == ' ': k += 1
            i = k
            if fresh and word in ('header', 'footer', 'pict', 'fonttbl', 'colortbl', 'info'):
                dest = word if word in ('header', 'footer', 'pict') else 'skip'
                if word == 'pict':
                    pict = {'hex': [], 'inHeader': stack[-1][0] if stack else 'body'}
            elif dest == 'pict' and pict is not None:
                pict[word] = int(arg) if arg else True
            elif word == 'u':
                n = int(arg); put(chr(n + 65536 if n < 0 else n)); skip = 1
            elif word in ('par', 'line', 'cell', 'row'):
                put('\n')
            elif word == 'tab':
                put('\t')
            elif word == 'sect':
                sections.append({'header': '', 'footer': ''})
            fresh = False
            continue
        if j < len(data) and data[j] == '*':
            dest = 'skip'; i = j + 1; continue
        if j < len(data) and data[j] == "'":
            put(bytes([int(data[j + 1:j + 3], 16)]).decode('cp1252')); i = j + 3; continue
        if j < len(data) and data[j] in '\\{}':
            put(data[j]); i = j + 1; continue
        i = j + 1; continue
    fresh = False
    if c in '\r\n':
        i += 1; continue
    if skip:
        skip -= 1; i += 1; continue
    if dest == 'pict' and pict is not None:
        pict['hex'].append(c)
    else:
        put(c)
    i += 1
print(json.dumps({'sections': sections, 'body': ''.join(body), 'pictures': pictures}, ensure_ascii=False))
)PY";

// The EMF files inside an XLSX or other zip package, checked as above; the package's
// content types by extension.
const std::string kZipEmfReaderText = "import json, struct, sys, zipfile, re\n" + kEmfCheck + R"PY(
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
types = z.read('[Content_Types].xml').decode('utf-8') if '[Content_Types].xml' in names else ''
defaults = dict((e.lower(), t) for e, t in re.findall(r'<Default Extension="([^"]+)" ContentType="([^"]+)"', types))
media = {}
for n in names:
    if n.startswith('xl/media/'):
        entry = {'type': defaults.get(n.rsplit('.', 1)[-1].lower(), '')}
        if n.lower().endswith('.emf'):
            entry['emf'] = emf_check(z.read(n))
        media[n] = entry
rels = {}
for n in names:
    if n.startswith('xl/drawings/_rels/'):
        rels[n] = re.findall(r'Target="([^"]+)"', z.read(n).decode('utf-8'))
print(json.dumps({'media': media, 'rels': rels, 'bad': z.testzip()}))
)PY";
} // namespace

// Raw pointers into the strings built from kEmfCheck; defined after them in this file, they are
// initialized after them and stay valid while those strings live. The RTF script keeps
// destinations on a stack pushed at { and popped at }: a header, footer or pict word right after {
// switches the destination, the u control word writes a code point (negatives plus 65536) and
// drops the next character, a quote with two hex digits decodes as cp1252, and a picture's hex
// digits become bytes when its own group closes.
const char *const kRtfReader = kRtfReaderText.c_str();
const char *const kZipEmfReader = kZipEmfReaderText.c_str();
