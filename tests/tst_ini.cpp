// Reading the configuration's settings: the INI value of a key, the text-to-integer reading, the
// six settings with their defaults, and the ticking of the chosen options.

#include "TestSupport.h"

#include "details/IniFile.h"
#include "details/Parametres.h"
#include "platform/ini_posix.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A flat list of nodes, as the detail tree numbers them.
class FlatNodes : public NoeudsArbre
{
public:
    // Group captions and options share this one list, and an index in it is the node position that
    // MarquerParametres() sees.
    QStringList texts;
    // Runs parallel to texts: 0 marks a group, -1 an unticked option and 1 a ticked one.
    QList<int> images;

    FlatNodes()
    {
        // Paired with OptionsParametres by index, so a group added or moved there needs the same
        // change here; at() has no seventh caption to give.
        const QStringList groups = {"Dimensions",
                                    "Agressivité des fantômes",
                                    "Rapport Pilules/Pacgums",
                                    "Durée Vulnérabilité Fantômes",
                                    "Nombre de fantômes au départ",
                                    "Nombre de portes"};
        for (size_t g = 0; g < OptionsParametres.size(); ++g) {
            texts << groups.at(qsizetype(g)) << OptionsParametres[g];
            images << 0;
            // One entry per option keeps images as long as texts, which ticked() relies on when it
            // walks both with one index.
            for (qsizetype o = 0; o < OptionsParametres[g].size(); ++o)
                images << -1;
        }
    }
    int Count() const override { return int(texts.size()); }
    QString Text(int position) const override { return texts.at(position); }
    void SetImageIndex(int position, int imageIndex) override { images[position] = imageIndex; }

    // The result follows node order, not the order of ticking. A group wrongly set to 1 would show
    // up here by its caption.
    QStringList ticked() const
    {
        QStringList out;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (images.at(i) == 1)
                out << texts.at(i);
        }
        return out;
    }
};

// Gives the byte order mark followed by each 16-bit unit in the chosen order. For "é", U+00E9, the
// little-endian bytes are E9 00 and the big-endian ones 00 E9.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bigEndian ? bytes.append(high).append(low) : bytes.append(low).append(high);
    }
    return bytes;
}

// Bytes of a file of exactly the given size: the head, comment lines, then the tail at its end.
QByteArray padded(const QByteArray &head, qsizetype size, const QByteArray &tail,
                  const QByteArray &line = ";\n")
{
    QByteArray bytes = head;
    bytes.reserve(size);
    // Whole lines are added only while the tail still fits behind them. With an empty head, size
    // 11 and a two-byte tail, four ";\n" lines make 8 bytes and a fifth would pass 9.
    while (bytes.size() + line.size() <= size - tail.size())
        bytes += line;
    // Fills the gap that is shorter than one line, a single ';' in that example. Head and tail
    // together must fit in size, or the result is longer than asked.
    bytes.append(size - tail.size() - bytes.size(), ';');
    return bytes + tail;
}

} // namespace

// Checks the reading of settings in layers, from raw bytes up to ticked nodes. Qt Test runs each
// _data() function first, then calls the function of the same name once per row, which fetches its
// columns and compares. The lowest layer gets bytes in memory through profileStringOf(); the ones
// above write a file under the shared temporary folder and read it back through
// readProfileString(), LireParametres() or MarquerParametres(). Since that folder lasts for the
// whole run, each function keeps to file or folder names of its own.
class TestIni : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileString_data();
    void profileString();
    void profileStringFromFile();
    void profileStringFromLargeFile_data();
    void profileStringFromLargeFile();
    void strToIntDef_data();
    void strToIntDef();
    void lireParametres_data();
    void lireParametres();
    void marquerParametres_data();
    void marquerParametres();

private:
    QTemporaryDir m_dir;
};

void TestIni::profileString_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QString s = QStringLiteral("Paramètres");
    // Accented in "Durée" and at the end, but not on the first e's of "Vulnerabilité";
    // lireParametres_data() has a row for the other spelling.
    const QString k = QStringLiteral("DuréeVulnerabilité");
    // The e after \xE9 is written \x65 because a hexadecimal escape takes every hex digit that
    // follows: "\xE9e" would be one escape, not two characters. The t after \xE8 is no hex digit
    // and needs no such care.
    QTest::newRow("as the game writes it: Windows-1252, CR LF")
            << QByteArray("[Param\xE8tres]\r\nDur\xE9\x65Vulnerabilit\xE9=2\r\n") << s << k << "2";
    QTest::newRow("UTF-8 without mark")
            << QByteArray("[Paramètres]\nDuréeVulnerabilité=1\n") << s << k << "1";
    // The three mark bytes come before the bracket, so they must be dropped for the first line to
    // count as a section.
    QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF[Paramètres]\nDuréeVulnerabilité=1\n") << s << k << "1";
    QTest::newRow("UTF-16LE with mark")
            << utf16("[Paramètres]\r\nDuréeVulnerabilité=2\r\n", false) << s << k << "2";
    QTest::newRow("UTF-16BE with mark, CR alone")
            << utf16("[Paramètres]\rDuréeVulnerabilité=3\r", true) << s << k << "3";
    QTest::newRow("names ignore case, accents included")
            << QByteArray("[PARAMÈTRES]\nDURÉEVULNERABILITÉ=4\n") << s << k << "4";
    // Blanks around the section, the key and the value go, then one pair of quotes; the blanks
    // inside the quotes stay.
    QTest::newRow("blanks and quotes")
            << QByteArray("  [ Paramètres ]  \n\t Dimensions \t= \"  3 \" \n") << s << "Dimensions"
            << "  3 ";
    // The value of y opens with one kind of quote and closes with the other, so neither is
    // removed.
    QTest::newRow("single quotes, unmatched kept") << QByteArray("[a]\nx='1'\ny='2\"\n") << "a"
                                                   << "y"
                                                   << "'2\"";
    QTest::newRow("first key wins") << QByteArray("[a]\nx=1\nx=2\n") << "a"
                                    << "x"
                                    << "1";
    // The search ends with the first [a]: x stands only in the second one and is not found.
    QTest::newRow("first section wins") << QByteArray("[a]\ny=1\n[b]\n[a]\nx=2\n") << "a"
                                        << "x"
                                        << "";
    QTest::newRow("key of another section") << QByteArray("[b]\nx=1\n[a]\n") << "a"
                                            << "x"
                                            << "";
    QTest::newRow("key before any section") << QByteArray("x=1\n[a]\n") << "a"
                                            << "x"
                                            << "";
    QTest::newRow("comment line") << QByteArray("[a]\n;x=1\n x=2\n") << "a"
                                  << "x"
                                  << "2";
    // Only the first equals sign separates key and value.
    QTest::newRow("value with equals") << QByteArray("[a]\nx=1=2\n") << "a"
                                       << "x"
                                       << "1=2";
    // An empty value, a missing key and a missing section all give the same empty text, so a
    // caller cannot tell them apart.
    QTest::newRow("empty value") << QByteArray("[a]\nx=\n") << "a"
                                 << "x"
                                 << "";
    QTest::newRow("missing section") << QByteArray("[b]\nx=1\n") << "a"
                                     << "x"
                                     << "";
    QTest::newRow("empty file") << QByteArray() << "a"
                                << "x"
                                << "";
    // Of 3000 sevens the first 2047 come back. The line also has no line break, so the end of the
    // contents must end it.
    QTest::newRow("cut to 2047 characters") << QByteArray("[a]\nx=") + QByteArray(3000, '7') << "a"
                                            << "x" << QString(2047, u'7');
}

void TestIni::profileString()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(platform::profileStringOf(contents, section, key), value);
}

void TestIni::profileStringFromFile()
{
    const QString file = m_dir.path() + "/read/Kivo3.ini";
    writeFile(file, "[Param\xE8tres]\r\nDimensions=4\r\n");
    // With read permission alone, a reader that opened the file for writing would fail here for an
    // ordinary user.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    QCOMPARE(platform::readProfileString("Paramètres", "Dimensions", file), QStringLiteral("4"));
    QCOMPARE(readFile(file), QByteArray("[Param\xE8tres]\r\nDimensions=4\r\n"));
    // QString() compares equal to an empty text, so these checks do not tell null from empty.
    QCOMPARE(platform::readProfileString("Paramètres", "Dimensions", m_dir.path() + "/none.ini"),
             QString());
    // Anything but a regular file reads as a missing one, and a FIFO does not block.
    QCOMPARE(platform::readProfileString("Paramètres", "Dimensions", m_dir.path()), QString());
    const QString fifo = m_dir.path() + "/fifo.ini";
    // No process opens the writing end, so a plain blocking open for reading would never return.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QCOMPARE(platform::readProfileString("Paramètres", "Dimensions", fifo), QString());
}

// In the row with the cut UTF-8 character, the file has limit + 2 bytes and a three-byte tail,
// which starts at offset limit - 1. The first byte of its é is thus the last one read, and the
// second lies beyond the limit.
void TestIni::profileStringFromLargeFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Only the first 16 MiB are read, whole lines only.
    constexpr qsizetype limit = 16 * 1024 * 1024;
    const QByteArray top = "[Param\xE8tres]\r\nDimensions=4\r\n";
    // The file ends exactly at the limit without a line break, so its last line is whole and must
    // count.
    QTest::newRow("at the limit, last line read")
            << padded(top, limit, "\nNombrePortes=2") << "NombrePortes"
            << "2";
    QTest::newRow("just over the limit, settings at the top")
            << padded(top, limit + 1, "") << "Dimensions"
            << "4";
    // The full line is "NombrePortes=21", but the limit falls after the 2. Reading the cut line
    // would give 2, a plausible but wrong setting, so the key must come back empty.
    QTest::newRow("line cut by the limit is not read")
            << padded(top, limit, "\nNombrePortes=2") + "1\r\n"
            << "NombrePortes" << QString();
    // A character cut in two must not turn the UTF-8 file into a Windows-1252 one.
    QTest::newRow("UTF-8 character cut by the limit")
            << padded("[Paramètres]\nDuréeVulnerabilité=2\n", limit + 2, "é\n", "é;\n")
            << "DuréeVulnerabilité"
            << "2";
    // mid(2) takes the mark off the filler line, leaving the one at the head. The odd size means
    // the file does not end on a whole 16-bit unit.
    QTest::newRow("UTF-16 over the limit")
            << padded(utf16("[Paramètres]\r\nNombrePortes=0\r\n", false), limit + 3, "",
                      utf16(";\r\n", false).mid(2))
            << "NombrePortes"
            << "0";
}

void TestIni::profileStringFromLargeFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString file = m_dir.path() + "/large.ini";
    writeFile(file, contents);
    QCOMPARE(platform::readProfileString("Paramètres", key, file), value);
    // Frees some 16 MiB before the next row. A failed comparison returns earlier and leaves the
    // file to the temporary folder's own removal.
    QFile::remove(file);
}

void TestIni::strToIntDef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // No row expects -77 as a number read, so it can only mean that the text was refused.
    // strToIntDef() passes the same literal, and the two must change together.
    const int d = -77; // the default

    QTest::newRow("decimal") << "2" << 2;
    QTest::newRow("0x2") << "0x2" << 2;
    QTest::newRow("0X2") << "0X2" << 2;
    QTest::newRow("$2") << "$2" << 2;
    QTest::newRow("x2") << "x2" << 2;
    QTest::newRow("+2") << "+2" << 2;
    QTest::newRow("-2") << "-2" << -2;
    QTest::newRow("leading blanks") << " 2" << 2;
    // Blanks are accepted before the number but not after it.
    QTest::newRow("trailing blank") << "2 " << d;
    QTest::newRow("2x") << "2x" << d;
    QTest::newRow("empty") << "" << d;
    QTest::newRow("sign alone") << "-" << d;
    QTest::newRow("$ alone") << "$" << d;
    QTest::newRow("0x alone") << "0x" << d;
    QTest::newRow("blank after sign") << "- 2" << d;
    QTest::newRow("leading zeros") << "0002" << 2;
    QTest::newRow("hexadecimal letters") << "$aF" << 0xAF;
    QTest::newRow("2147483647") << "2147483647" << 2147483647;
    QTest::newRow("2147483648") << "2147483648" << d;
    // The LL suffix makes the literal 64 bits wide on every platform before it is narrowed to the
    // lowest int.
    QTest::newRow("-2147483648") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("-2147483649") << "-2147483649" << d;
    QTest::newRow("$7FFFFFFF") << "$7FFFFFFF" << 2147483647;
    // Hexadecimal may use all 32 bits, while decimal stops at 2147483647: $80000000 is 2147483648,
    // and less 4294967296 that gives -2147483648.
    QTest::newRow("$80000000 is a 32-bit pattern") << "$80000000" << int(-2147483648LL);
    QTest::newRow("$FFFFFFFF is -1") << "$FFFFFFFF" << -1;
    QTest::newRow("$100000000 does not fit") << "$100000000" << d;
    QTest::newRow("-$1") << "-$1" << -1;
    // QChar::isDigit() accepts this character and the full-width one below, so a digit test built
    // on it would let them through.
    QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0662)) << d;
    QTest::newRow("full-width digit") << QString(QChar(0xFF12)) << d;
}

void TestIni::strToIntDef()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(StrToIntDef(text, -77), value);
}

void TestIni::lireParametres_data()
{
    QTest::addColumn<QByteArray>("contents"); // "<missing>": no file
    QTest::addColumn<QList<int>>("values");

    // The values stand in the order of the keys in the row "every key": Dimensions, Agressivité,
    // RapportPilulesPacGums, DuréeVulnerabilité, NombreFantomesDepart, NombrePortes. Without a
    // file they are the defaults 0, 0, 1, 0, 1, 1.
    QTest::newRow("no file") << QByteArray("<missing>") << QList<int> {0, 0, 1, 0, 1, 1};
    QTest::newRow("no section") << QByteArray("[Autre]\nDimensions=3\n")
                                << QList<int> {0, 0, 1, 0, 1, 1};
    QTest::newRow("every key, as the game writes them")
            << QByteArray("[Param\xE8tres]\r\nDimensions=4\r\nAgressivit\xE9=2\r\n"
                          "RapportPilulesPacGums=0\r\nDur\xE9\x65Vulnerabilit\xE9=2\r\n"
                          "NombreFantomesDepart=3\r\nNombrePortes=2\r\n")
            << QList<int> {4, 2, 0, 2, 3, 2};
    // "+0" must give 0 and not the default 1, which shows that a zero read is kept apart from a
    // failed reading.
    QTest::newRow("hexadecimal forms and signs")
            << QByteArray("[Paramètres]\nDimensions=0x3\nAgressivité=$2\nNombrePortes=+0\n")
            << QList<int> {3, 2, 1, 0, 1, 0};
    QTest::newRow("empty value and text after the number give the default")
            << QByteArray("[Paramètres]\nDimensions=\nAgressivité=2 fantômes\n")
            << QList<int> {0, 0, 1, 0, 1, 1};
    QTest::newRow("the accent the key does not have")
            << QByteArray("[Paramètres]\nDuréeVulnérabilité=2\n") << QList<int> {0, 0, 1, 0, 1, 1};
    // LireParametres() does not clamp; a value without an option is dealt with when ticking, as
    // the Dimensions rows of marquerParametres_data() show.
    QTest::newRow("out of range kept as read")
            << QByteArray("[Paramètres]\nDimensions=5\nAgressivité=-1\n")
            << QList<int> {5, -1, 1, 0, 1, 1};
}

void TestIni::lireParametres()
{
    QFETCH(QByteArray, contents);
    QFETCH(QList<int>, values);
    // The row's name makes a folder per row, so the "no file" row cannot find a file left by
    // another.
    const QString file = m_dir.path() + "/" + QTest::currentDataTag() + "/Kivo3.ini";
    if (contents != "<missing>")
        writeFile(file, contents);
    const ValeursParametres read = LireParametres(file);
    QCOMPARE(QList<int>(read.begin(), read.end()), values);
}

void TestIni::marquerParametres_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("ticked");

    QTest::newRow("gone: the defaults") << QByteArray("<missing>") << DefaultOptions;
    // Each value is a position counted from 0 within its group: Dimensions=4 ticks the fifth
    // option, "112 x 70", and NombrePortes=0 the first, "1/150 cases".
    QTest::newRow("one of each") << QByteArray(
            "[Paramètres]\nDimensions=4\nAgressivité=2\nRapportPilulesPacGums=2\n"
            "DuréeVulnerabilité=1\nNombreFantomesDepart=2\nNombrePortes=0\n")
                                 << QStringList {"112 x 70", "50%", "1/150",
                                                 "50 cases", "5",   "1/150 cases"};
    // Positions 0 to 4 exist, so 5 ticks nothing and the other five groups get their defaults.
    // Added blindly to the first option's node, 5 would land on the caption of the next group.
    QTest::newRow("Dimensions above its options")
            << QByteArray("[Paramètres]\nDimensions=5\n")
            << QStringList {"25%", "1/100", "100 cases", "4", "1/75 cases"};
    // In the same way, -1 would land on the caption of Dimensions itself, just before its first
    // option.
    QTest::newRow("Dimensions below its options")
            << QByteArray("[Paramètres]\nDimensions=-1\n")
            << QStringList {"25%", "1/100", "100 cases", "4", "1/75 cases"};
    // Position 2 is the option "5"; the default position 1 is "4".
    QTest::newRow("the value is a position, not a number of ghosts")
            << QByteArray("[Paramètres]\nNombreFantomesDepart=2\n")
            << QStringList {"48 x 30", "25%", "1/100", "100 cases", "5", "1/75 cases"};
}

void TestIni::marquerParametres()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, ticked);
    const QString file = m_dir.path() + "/mark/" + QTest::currentDataTag() + "/Kivo3.ini";
    if (contents != "<missing>")
        writeFile(file, contents);
    FlatNodes nodes;
    MarquerParametres(file, nodes);
    QCOMPARE(nodes.ticked(), ticked);
    // Groups keep their image, whatever the values; nothing but 1 is ever set.
    for (qsizetype i = 0; i < nodes.texts.size(); ++i)
        QVERIFY(nodes.images.at(i) == 0 || nodes.images.at(i) == -1 || nodes.images.at(i) == 1);
    // Six groups, six zeros: a caption that was ticked, or an option set to 0, would change the
    // count.
    QCOMPARE(nodes.images.count(0), 6);
}

// The guiless main makes a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
