// The vCard reader: the spellings of the three versions (folding, quoted-printable, charsets, escapes,
// groups, parameters, `tel:` URIs), several and nested cards, the real exports of the shared corpus, and
// input that is binary, truncated, endlessly folded or huge.
#include "os/services/contacts/vcard.h"
#include "support/corpora.h"

#include "os/kernel/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using port::contacts::readVCards;
using port::contacts::VCard;

// The body must end its own lines, because END:VCARD follows straight after it; without the last
// line end, the END text would become part of the body's last value.
std::string card(const std::string& version, const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

std::string u8(const std::u16string& s) {
    return port::toUtf8(s);
}

TEST(VCardReader, ReadsNamesAndNumbersInEverySpelling) {
    struct Case {
        const char* what;
        std::string text;
        std::u16string last, first, mobile, business;
    };
    // Folding drops the line end and one blank, so "Ad" and "ams" join to "Adams". In
    // quoted-printable a soft break vanishes, and =C3=BC gives the two UTF-8 bytes of one letter.
    // A tel: URI loses its prefix and ";ext=102", and a number marked both work and cell is the
    // mobile one. Lines marked FAX or PAGER are passed over although they come first and also say
    // WORK, and 555-9 beats the earlier 555-8 because it carries PREF.
    const Case cases[] = {
        {"3.0 folded name",
         card("3.0", "N:Ad\r\n ams;John;;;\r\nTEL;TYPE=CELL:555-1\r\nTEL;TYPE=WORK:555-2\r\n"), u"Adams",
         u"John", u"555-1", u"555-2"},
        {"tab folding, LF line ends", "BEGIN:VCARD\nVERSION:3.0\nN:Bak\n\ter;Ann\nEND:VCARD\n", u"Baker",
         u"Ann", u"", u""},
        {"2.1 quoted-printable with soft breaks",
         card("2.1", "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n=C3=B6rg\r\n"),
         u"M\u00fcller", u"J\u00f6rg", u"", u""},
        {"2.1 bare QUOTED-PRINTABLE", card("2.1", "N;QUOTED-PRINTABLE:Caf=E9;Bo=\r\nb\r\n"), u"Caf\u00e9",
         u"Bob", u"", u""},
        {"ISO-8859-1", card("2.1", "N;CHARSET=ISO-8859-1:M\xfcller;Hans\r\n"), u"M\u00fcller", u"Hans", u"",
         u""},
        {"Shift_JIS through iconv", card("2.1", "N;CHARSET=SHIFT_JIS:\x93\x63\x92\x86;\x91\xbe\x98\x59\r\n"),
         u"\u7530\u4e2d", u"\u592a\u90ce", u"", u""},
        {"unknown charset read as UTF-8", card("3.0", "N;CHARSET=X-NOPE:Caf\xc3\xa9;Al\r\n"), u"Caf\u00e9",
         u"Al", u"", u""},
        {"unlabelled Windows-1252", card("2.1", "N:Caf\xe9;Bob\r\n"), u"Caf\u00e9", u"Bob", u"", u""},
        {"3.0 escapes", card("3.0", "N:O\\,Brien\\;Jr;Pat\\nrick;;;\r\n"), u"O,Brien;Jr", u"Pat rick", u"",
         u""},
        {"group prefix", card("3.0", "N:Cole;Cy\r\nitem1.TEL;TYPE=CELL:555-7\r\nitem1.X-ABLabel:mobile\r\n"),
         u"Cole", u"Cy", u"555-7", u""},
        {"4.0 tel URIs",
         card("4.0", "FN:Simon P\r\nN:Perreault;Simon;;;\r\n"
                     "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
                     "TEL;VALUE=uri;TYPE=\"work,cell,voice\":tel:+1-418-262-6501\r\n"),
         u"Perreault", u"Simon", u"+1-418-262-6501", u"+1-418-656-9254"},
        {"2.1 bare types, fax and pager are not business",
         card("2.1", "N:Dee;Di\r\nTEL;WORK;FAX:555-3\r\nTEL;PAGER;WORK:555-4\r\nTEL;WORK;VOICE:555-2\r\n"
                     "TEL;CELL:555-1\r\n"),
         u"Dee", u"Di", u"555-1", u"555-2"},
        {"a preferred number wins",
         card("3.0",
              "N:Eve;Em\r\nTEL;TYPE=CELL:555-8\r\nTEL;TYPE=CELL,PREF:555-9\r\nTEL;type=work:555-0\r\n"),
         u"Eve", u"Em", u"555-9", u"555-0"},
        {"formatted name split at its last space", card("3.0", "FN:Ada King Lovelace\r\n"), u"Lovelace",
         u"Ada King", u"", u""},
        {"formatted name of one word is the last name", card("4.0", "FN:Cher\r\n"), u"Cher", u"", u"", u""},
        {"line breaks in a value become blanks", card("3.0", "N:Fox\\nTrot;Fay\r\n"), u"Fox Trot", u"Fay",
         u"", u""},
        {"lower-case names, quoted colon in a parameter",
         card("4.0", "n:Gray;Gus\r\ntel;type=cell;x-label=\"a:b\":555-5\r\n"), u"Gray", u"Gus", u"555-5",
         u""},
    };
    for (const Case& c : cases) {
        const auto result = readVCards(c.text);
        // Stops the test here, because front() of an empty list is undefined. The case's own words
        // are added to the messages, since all cases share these lines.
        ASSERT_EQ(result.cards.size(), 1u) << c.what;
        const VCard& v = result.cards.front();
        EXPECT_EQ(u8(v.lastName), u8(c.last)) << c.what;
        EXPECT_EQ(u8(v.firstName), u8(c.first)) << c.what;
        EXPECT_EQ(u8(v.mobileNumber()), u8(c.mobile)) << c.what;
        EXPECT_EQ(u8(v.businessNumber()), u8(c.business)) << c.what;
        EXPECT_EQ(result.broken, 0u) << c.what;
    }
}

TEST(VCardReader, KeepsTheCardsExtraFactsAndSkipsPhotos) {
    // The escaped comma stays inside the company name, while the plain semicolon parts company and
    // department, which are joined with a comma and a blank. The line after the photo data starts
    // with a blank and so belongs to the photo; that leaves the HOME number as the one phone.
    const auto result = readVCards(card(
        "3.0",
        "N:Hill;Hal\r\nORG:Acme\\, Inc.;Research\r\nTITLE:Engineer\r\nEMAIL;TYPE=INTERNET:hal@acme.test\r\n"
        "EMAIL:h@home.test\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n TEL=notaphone\r\n"
        "TEL;TYPE=HOME:555-6\r\n"));
    ASSERT_EQ(result.cards.size(), 1u);
    const VCard& v = result.cards.front();
    EXPECT_EQ(v.organisation, u"Acme, Inc., Research");
    EXPECT_EQ(v.title, u"Engineer");
    ASSERT_EQ(v.emails.size(), 2u);
    EXPECT_EQ(v.emails[0], u"hal@acme.test");
    ASSERT_EQ(v.phones.size(), 1u);
    EXPECT_TRUE(v.phones[0].home);
    EXPECT_EQ(v.phones[0].uri, u"tel:555-6");
}

TEST(VCardReader, SeveralCardsNestedAgentsAndCutOffCards) {
    // The inner BEGIN follows an AGENT line, so it opens a card inside the boss's card. The inner
    // END must close just the helper, or the TEL after it would be lost to the boss.
    const std::string agent =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Boss;Bo\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\n"
        "N:Helper;Hy\r\nEND:VCARD\r\nTEL;CELL:555-1\r\nEND:VCARD\r\n";
    const std::string cutOff = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lost;Lu\r\n";
    // The text holds One, Boss with its helper, the unfinished Lost, Two B and a card cut off by
    // the end of the text. A BEGIN with no AGENT line before it gives up the open card, so Lost is
    // counted as broken and Two B is still read. With the last piece that makes 3 cards and 2
    // broken ones.
    const auto result = readVCards(card("3.0", "N:One;A\r\n") + agent + cutOff + card("4.0", "FN:Two B\r\n") +
                                   "BEGIN:VCARD\r\nN:Trunc");
    ASSERT_EQ(result.cards.size(), 3u);
    EXPECT_EQ(result.cards[0].lastName, u"One");
    // The agent's card is part of its boss's card, and the boss's number comes after it.
    EXPECT_EQ(result.cards[1].lastName, u"Boss");
    EXPECT_EQ(result.cards[1].mobileNumber(), u"555-1");
    EXPECT_EQ(result.cards[2].lastName, u"B");
    EXPECT_EQ(result.broken, 2u);
}

TEST(VCardReader, HostileInputEndsWithoutHarm) {
    // Binary bytes with NULs and no card.
    std::string binary;
    // 7919 is odd, so the low byte runs through all 256 values in each 256 steps, NUL among them.
    // The bytes are the same on each run, and the largest product, about 792 million, fits a
    // 32-bit int.
    for (int i = 0; i < 100000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    EXPECT_TRUE(readVCards(binary).cards.empty());

    // A name folded on and on: the line is kept up to its bound, the card is still read.
    std::string endless = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Long";
    for (int i = 0; i < 500000; ++i)
        endless += "\r\n xxxxxxxxxxxxxxxxxx";
    endless += ";First\r\nTEL;TYPE=CELL:555-1\r\nEND:VCARD\r\n";
    auto result = readVCards(endless);
    ASSERT_EQ(result.cards.size(), 1u);
    EXPECT_LE(result.cards[0].lastName.size(), port::contacts::kMaxLineBytes);
    // The number stands after the long line and is found only if the surplus is skipped up to the
    // line's real end.
    EXPECT_EQ(result.cards[0].mobileNumber(), u"555-1");

    // A quoted-printable value whose soft breaks never end, up to the end of the text.
    std::string softBreaks = "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=";
    // The added lines end in = again, so the value runs on to the end of the text. No END:VCARD is
    // reached, so no card comes out; what matters is that the reader finishes.
    for (int i = 0; i < 200000; ++i)
        softBreaks += "\r\nb=";
    EXPECT_TRUE(readVCards(softBreaks).cards.empty());

    // 10 MB of photo, and a card of thousands of numbers: bounded lists.
    std::string big = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Big;Bea\r\nPHOTO;ENCODING=b:";
    big += std::string(10u << 20, 'A');
    big += "\r\n";
    for (int i = 0; i < 5000; ++i)
        big += "TEL;TYPE=WORK:" + std::to_string(i) + "\r\nEMAIL:a" + std::to_string(i) + "@x.test\r\n";
    big += "END:VCARD\r\n";
    result = readVCards(big);
    ASSERT_EQ(result.cards.size(), 1u);
    // 5000 of each are offered and the lists stop at kMaxValues. The business number 0, from the
    // first turn of the loop, shows that the early ones are kept.
    EXPECT_EQ(result.cards[0].phones.size(), port::contacts::kMaxValues);
    EXPECT_EQ(result.cards[0].emails.size(), port::contacts::kMaxValues);
    EXPECT_EQ(result.cards[0].businessNumber(), u"0");

    // Invalid UTF-8 declared as UTF-8 is still read, with replacement characters.
    result = readVCards(card("4.0", "N:Ba\xff\xfe"
                                    "d;Ok\r\n"));
    ASSERT_EQ(result.cards.size(), 1u);
    // The bad bytes stand in the last name; the first name after the semicolon must come through
    // untouched.
    EXPECT_EQ(result.cards[0].firstName, u"Ok");
}

// The real exports of phones and mail programs, read in place.
TEST(VCardReader, RealExportsOfTheSharedCorpus) {
    TESS_NEEDS_CORPUS("vcard/ez-vcard");
    const std::filesystem::path dir = tess::test::corpus("vcard/ez-vcard");
    // Here cards is the number of cards in the file, and index, counted from 0, picks the one
    // whose values are checked.
    struct Expected {
        const char* file;
        std::size_t cards;
        std::size_t index;
        std::u16string last, first, mobile, business;
    };
    const Expected expected[] = {
        {"John_Doe_MS_OUTLOOK.vcf", 1, 0, u"Doe", u"John", u"", u"(905) 555-1234"},
        {"John_Doe_ANDROID.vcf", 6, 4, u"\u00d1 \u00d1", u"\u00d1 \u00d1 \u00d1", u"123456", u"123456"},
        {"John_Doe_EVOLUTION.vcf", 1, 0, u"Doe", u"John", u"905-666-1234", u"905-555-1234"},
        {"John_Doe_GMAIL.vcf", 1, 0, u"Doe", u"John", u"905-555-1234", u""},
        {"gmail-list.vcf", 3, 1, u"Beatle", u"Chris", u"", u""},
        {"outlook-2007.vcf", 1, 0, u"Angstadt", u"Michael", u"(111) 555-4444", u"(111) 555-1111"},
        {"rfc2426-example.vcf", 2, 1, u"Howes", u"Tim", u"", u"+1-415-937-3419"},
        {"rfc6350-example.vcf", 1, 0, u"Perreault", u"Simon", u"+1-418-262-6501", u"+1-418-656-9254"},
    };
    for (const Expected& e : expected) {
        std::ifstream in(dir / e.file, std::ios::binary);
        ASSERT_TRUE(in) << e.file;
        std::stringstream bytes;
        bytes << in.rdbuf();
        const auto result = readVCards(bytes.str());
        // Must hold before the list is indexed: each row's index is below its count, for example 4
        // of 6, so a right count makes the access valid.
        ASSERT_EQ(result.cards.size(), e.cards) << e.file;
        EXPECT_EQ(result.broken, 0u) << e.file;
        const VCard& v = result.cards[e.index];
        EXPECT_EQ(u8(v.lastName), u8(e.last)) << e.file;
        EXPECT_EQ(u8(v.firstName), u8(e.first)) << e.file;
        EXPECT_EQ(u8(v.mobileNumber()), u8(e.mobile)) << e.file;
        EXPECT_EQ(u8(v.businessNumber()), u8(e.business)) << e.file;
    }
}

} // namespace
