// Rich text comes from the catalogue, which several workstations share: the
// reader takes whatever it is given. A seeded mutation loop over real texts
// checks that reading never crashes or hangs, that what it makes is written as
// 7-bit text, and that writing what was read back is stable. Inputs that once
// crashed the reader, or were not written back the same, are kept under
// crashers/ and read on every run.
//
// RTF_FUZZ_ITERATIONS runs the loop longer; the input being read is written to
// the file named at the start first, so a crash leaves it behind to be kept.
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"
#include "Platform/RichText/RtfWriter.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

using namespace RichText;

namespace {

const QString Folder = QStringLiteral(VELMORA_SOURCE_DIR "/tests/richtext/");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pieces that reach the reader's corners: groups, destinations, numbers at
// their limits, pictures, tables, fields, code pages.
const char* const Tokens[] = {
    "{", "}", "\\", "\\*", "\\'", "\\'e0", "\\u-10179?", "\\u65535 ", "\\uc9 ", "\\uc0 ", "\\bin", "\\bin2147483647 ",
    "\\bin5 ", "{\\pict\\pngblip ", "{\\pict\\jpegblip\\picw-1\\pich99999999 ", "\\wmetafile8 ", "\\emfblip ",
    "\\picwgoal-2147483648 ", "\\picscalex0 ", "\\trowd", "\\cellx", "\\cellx-5 ", "\\clmgf", "\\clmrg", "\\clvmgf",
    "\\clvmrg", "\\intbl", "\\cell ", "\\row ", "\\nestcell ", "\\itap5 ", "\\par ", "\\pard", "\\page ", "\\line ",
    "{\\field{\\*\\fldinst HYPERLINK \"", "{\\fldrslt ", "\\ls", "\\ilvl99 ", "{\\listtext ", "{\\*\\listtable{\\list{\\listlevel\\levelnfc23",
    "{\\*\\listoverridetable{\\listoverride\\listid", "\\fs-99999999999 ", "\\f999 ", "{\\fonttbl{\\f0\\fcharset128 ",
    "\\fcharset77 ", "\\cpg65001 ", "{\\colortbl;\\red999", "\\cf-1 ", "\\highlight99 ", "\\v ", "\\v0 ", "\\plain ",
    "\\landscape", "\\paperw0 ", "\\paperh-1 ", "{\\header ", "{\\object ", "\\sl-99999 ", "\\slmult1 ",
    "\\li2147483647 ", "\\fi-2147483648 ", "\x00", "\xff", "\r\n", "{\\rtf1 ", "0123456789abcdef",
    "{\\*\\fldrslt ", "{\\shp{\\*\\shpinst", "{\\sp{\\sn pib}{\\sv ", "{\\shprslt ", "\\headery99999 ", "\\footery-3 ",
    "{\\leveltext\\'05\\'00.\\'01;}", "\\levelnfc255 ", "{\\listtext\\pard{\\par}", "\\cellx2147483647 ",
};

QByteArray mutate(const QByteArray& seed, QRandomGenerator& random)
{
    QByteArray data = seed;
    const int steps = 1 + int(random.bounded(8));
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = data.isEmpty() ? 0 : qsizetype(random.bounded(quint64(data.size())));
        switch (random.bounded(6)) {
        case 0: // flip a byte
            if (!data.isEmpty())
                data[at] = char(random.bounded(256));
            break;
        case 1: // drop a run
            data.remove(at, qsizetype(random.bounded(64)));
            break;
        case 2: // repeat a run
            data.insert(at, data.mid(at, qsizetype(random.bounded(200))));
            break;
        case 3: // a token of the format
        case 4:
            data.insert(at, Tokens[random.bounded(int(std::size(Tokens)))]);
            break;
        case 5: // cut short
            data.truncate(at);
            break;
        }
    }
    return data;
}

bool isSevenBit(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

class TestRtfFuzz : public QObject {
    Q_OBJECT
private slots:
    void keptCrashersRead();
    void mutatedTextsNeverBreakTheReader();
};

void TestRtfFuzz::keptCrashersRead()
{
    const QDir dir(Folder + QStringLiteral("crashers"));
    for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files)) {
        RichDocument doc;
        RtfReader::read(readFile(dir.filePath(name)), doc);
        const QByteArray written = RtfWriter::write(doc);
        RichDocument back;
        RtfReader::read(written, back);
        QVERIFY2(RtfWriter::write(back) == written, qPrintable(name));
    }
}

void TestRtfFuzz::mutatedTextsNeverBreakTheReader()
{
    QList<QByteArray> seeds;
    for (const char* file : {"files/pandoc.rtf", "files/libreoffice.rtf", "files/libreoffice-archive.rtf",
                             "files/abiword-archive.rtf", "files/pandoc-resolution.rtf"})
        seeds << readFile(Folder + QLatin1String(file));
    seeds << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                        "\\pard\\qc\\b\\cf1 \\'cf\\'f0\\'e8\\'ea\\'e0\\'e7\\par\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
                        "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}{\\v hidden}\\u1071?}");
    for (const QByteArray& s : seeds)
        QVERIFY(!s.isEmpty());

    const int iterations = qEnvironmentVariableIntValue("RTF_FUZZ_ITERATIONS") > 0
        ? qEnvironmentVariableIntValue("RTF_FUZZ_ITERATIONS") : 3000;
    const QString current = QDir::temp().filePath(QStringLiteral("rtf-fuzz-current.rtf"));
    const bool keepCurrent = qEnvironmentVariableIsSet("RTF_FUZZ_ITERATIONS");
    if (keepCurrent)
        qInfo("input being read: %s", qPrintable(current));
    QRandomGenerator random(20261212);
    for (int i = 0; i < iterations; ++i) {
        const QByteArray input = mutate(seeds[i % seeds.size()], random);
        if (keepCurrent) {
            QFile f(current);
            f.open(QIODevice::WriteOnly);
            f.write(input);
        }
        RichDocument doc;
        RtfReader::read(input, doc);
        const QByteArray written = RtfWriter::write(doc);
        QVERIFY2(isSevenBit(written), qPrintable(QStringLiteral("iteration %1").arg(i)));
        RichDocument back;
        RtfReader::read(written, back);
        if (RtfWriter::write(back) != written) {
            QFile kept(QDir::temp().filePath(QStringLiteral("rtf-fuzz-unstable-%1.rtf").arg(i)));
            kept.open(QIODevice::WriteOnly);
            kept.write(input);
            QFAIL(qPrintable(QStringLiteral("iteration %1: writing what was read back differs; input kept as %2").arg(i).arg(kept.fileName())));
        }
    }
}

QTEST_MAIN(TestRtfFuzz)
#include "test_rtf_fuzz.moc"
