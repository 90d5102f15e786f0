/*
 * Runs small XML texts through the parser and compares the status it returns, the events it
 * reports and the line it reaches with fixed expectations. Most tests go through one helper, which
 * wires a reader, a unit buffer, an optional entity table and logging handlers to a fresh parser
 * and returns the outcome as a value. The handlers write into a shared log string, so the order of
 * events is checked along with their content. Other tests drive the parser, the byte readers, the
 * name matchers and the line reader directly, to reach refusals, decoding limits and call orders
 * that the helper hides.
 */
#include "render/xml_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace xml_parser_test {

std::string narrow(const char16_t* s, int32_t n) {
  std::string out;
  for (int32_t k = 0; k < n; k++) {
    if (s[k] >= 0x20 && s[k] < 0x80) {
      out += char(s[k]);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(s[k]));
      out += hex;
    }
  }
  return out;
}

// The events of a parse as text: "<name a=v>", "</name>", "[text]".
struct Events {
  std::string log;
  // The attributes arrive as one run of zero-terminated strings, name then value, closed by an
  // empty name. For x='1' y="2" the loop visits x, 1, y, 2 and stops at the empty string. Only
  // names are tested for the end, so an empty value would not cut the list short.
  static bool start(const char16_t* name, int32_t n, const char16_t* attributes, void* user) {
    auto* e = static_cast<Events*>(user);
    e->log += '<';  // appended piece by piece: g++ 12 warns of "<" + a temporary
    e->log += narrow(name, n);
    for (const char16_t* a = attributes; *a;) {
      const char16_t* v = a;
      nextXmlString(&v);
      e->log += ' ';
      e->log += narrow(a, int32_t(std::char_traits<char16_t>::length(a))) + "=" +
                narrow(v, int32_t(std::char_traits<char16_t>::length(v)));
      a = v;
      nextXmlString(&a);
    }
    e->log += ">";
    // True lets the parse go on; false would end it with a status of its own.
    return true;
  }
  static bool end(const char16_t* name, int32_t n, void* user) {
    std::string& log = static_cast<Events*>(user)->log;
    log += "</";
    log += narrow(name, n) + ">";
    return true;
  }
  static bool text(const char16_t* s, int32_t n, void* user) {
    std::string& log = static_cast<Events*>(user)->log;
    log += '[';
    log += narrow(s, n) + "]";
    return true;
  }
};

struct Parse {
  int status;
  std::string log;
  int32_t line;
};

// The parser is given pointers to the local buffer, reader and events, so nothing of it may
// outlive this call; the log and the line are copied into the result. A limit is passed through by
// pointer, and the caller sees what is left of it.
Parse parse(const std::string& text, int32_t bufferSize = 256, const XmlEntity* table = nullptr,
            int32_t* limit = nullptr) {
  std::vector<char16_t> buffer(static_cast<size_t>(bufferSize));
  XmlReader reader{text.data(), int32_t(text.size()), 0};
  XmlParser p;
  Events events;
  initXmlParser(&p);
  setXmlReadCallback(&p, readUtf8IntoXml);
  setXmlReadData(&p, &reader);
  setXmlBuffer(&p, buffer.data(), bufferSize);
  setXmlEntityTable(&p, table);
  setXmlStartElementHandler(&p, Events::start);
  setXmlEndElementHandler(&p, Events::end);
  setXmlCharactersHandler(&p, Events::text);
  setXmlUserData(&p, &events);
  // The reset follows the setters, so it has to leave the handlers, buffer and table in place;
  // otherwise the log would stay empty.
  resetXmlParser(&p);
  int status = parseXml(&p, limit);
  return {status, events.log, p.line};
}

TEST(XmlParser, StatusesAndEvents) {
  // For a failing row the log holds what was delivered before the error. Text still being gathered
  // is lost: "<a>x &amp" logs only "<a>". A prefix is dropped from element names but kept on
  // attributes, and blank text between tags gives no event. The DOCTYPE row ends at the first >
  // outside quotes, the one closing the ENTITY, so "]>" is left over as text.
  struct Case {
    const char* text;
    int status;
    const char* log;
  } cases[] = {
      {"<a>x</a>", 0, "<a>[x]</a>"},
      {"< a >x</ a >", 0, "<a>[x]</a>"},
      {"<a/><b />", 0, "<a></a><b></b>"},
      {"<a x = '1' y=\"2\"/>", 0, "<a x=1 y=2></a>"},
      {"<m:mi m:k='v'>x</m:mi>", 0, "<mi m:k=v>[x]</mi>"},
      {"<a>  \n <b/>\t </a>", 0, "<a><b></b></a>"},
      {"  x <a>y  </a>", 0, "[  x ]<a>[y  ]</a>"},
      {"<a>p &amp; q</a>", 0, "<a>[p & q]</a>"},
      {"<a>&#x41;&#65;&#;</a>", 0, "<a>[AA\\u0000]</a>"},
      {"<a t='&lt;&#x42;'/>", 0, "<a t=<B></a>"},
      {"<a><![CDATA[<b>&amp;]]></a>", 0, "<a>[<b>&amp;]</a>"},
      {"<![CDATA[<]]>", 0, "[<]"},
      {"<?xml version='1.0'?><!-- c - d --><!DOCTYPE a [<!ENTITY e \"x>y\">]><a/>", 0,
       "[]>]<a></a>"},
      {"<1a/>", XmlBadTag, ""},
      {"<a 1b='x'/>", XmlBadAttributeName, ""},
      {"<a b/>", XmlAttributeWithoutValue, ""},
      {"<a b=x/>", XmlAttributeWithoutValue, ""},
      {"</a x='1'>", XmlBadTag, ""},
      {"<a/ x>", XmlBadTag, ""},
      {"<a>&#X41;</a>", XmlInvalidLiteralEntity, "<a>"},
      {"<a>&#4a;</a>", XmlInvalidLiteralEntity, "<a>"},
      {"<a>&nope;</a>", XmlUnknownEntity, "<a>"},
      {"<a>& b</a>", XmlBadEntity, "<a>"},
      {"<a>&amp</a>", XmlBadEntity, "<a>"},
      {"<a>x &amp", XmlEndOfFile, "<a>"},
      {"<!-- a -- b -->", XmlMalformedComment, ""},
      {"<a><![CDATA[x]]</a>", XmlUncompleteCdata, "<a>"},
      {"<a b='1", XmlUncompleteTag, ""},
      {"<a b='&lt", XmlUncompleteTag, ""},
      // The end of the input where a step would consume nothing.
      {"<a/><", XmlUncompleteTag, "<a></a>"},
      {"<a/>< ", XmlUncompleteTag, "<a></a>"},
      {"<?pi", XmlUncompleteTag, ""},
      {"<!-- open", XmlUncompleteTag, ""},
      {"<!DOCTYPE x", XmlUncompleteTag, ""},
      {"<![CDA", XmlUncompleteTag, ""},
      {"<!#x>", XmlUncompleteTag, ""},
      {"<![x]>", XmlUncompleteTag, ""},
      {"<a", XmlUncompleteTag, ""},
      {"<math><mi>x</mi", XmlUncompleteTag, "<math><mi>[x]"},
  };
  for (const Case& c : cases) {
    Parse r = parse(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.log, c.log) << c.text;
  }
}

TEST(XmlParser, CallerTableComesFirstThenTheStandardOne) {
  // Keys include the & and the ;, values are UTF-8, and a pair of nulls ends the table. Here &lt;
  // is taken from this table as LT, while &gt; is not in it and falls through to the standard one.
  const XmlEntity table[] = {{"&lt;", "LT"}, {"&alpha;", "\xCE\xB1"}, {nullptr, nullptr}};
  EXPECT_EQ(parse("<a>&alpha;&lt;&gt;</a>", 256, table).log, "<a>[\\u03B1LT>]</a>");
  const XmlEntity mathLike[] = {{"&alpha;", "\xCE\xB1"}, {nullptr, nullptr}};
  EXPECT_EQ(parse("<a>&lt;</a>", 256, mathLike).log, "<a>[<]</a>");
}

TEST(XmlParser, LinesCountCrLfOnce) {
  // Counting from 1: CR LF gives 2, the CR LF inside the tag 3, the lone CR in the value 4 and the
  // last LF 5.
  EXPECT_EQ(parse("<a>\r\n<b\r\nc='x\ry'\n/></a>").line, 5);
  EXPECT_EQ(parse("<a>x\r\ny</a>\n").line, 3);
  // Line ends inside comments and instructions are not counted.
  EXPECT_EQ(parse("<!-- \n\n --><?p \n?><a/>").line, 1);
  // An element left open at the end of the input is not an error for the parser.
  EXPECT_EQ(parse("<a>\n", 256).status, 0);
}

// The limits of the buffer show as statuses; text and tags that fit are
// delivered across reads whatever the buffer size.
TEST(XmlParser, SmallBuffers) {
  // The text is 54 units long, so sizes 40 and 48 cannot hold it at once and force several reads,
  // while 64 and 100 can. The run with the entity must still arrive as one event.
  std::string text = "<r><a k='v'>word &amp; more</a><![CDATA[x<y]]><b/></r>";
  std::string log = "<r><a k=v>[word & more]</a>[x<y]<b></b></r>";
  for (int32_t size : {40, 48, 64, 100}) {
    Parse r = parse(text, size);
    EXPECT_EQ(r.status, 0) << size;
    EXPECT_EQ(r.log, log) << size;
  }
  // Thirty units already fail in a buffer of 40, so the usable room is less than its size. Text
  // that does not fit reports memory, but a tag that does not fit looks like one that never ends.
  EXPECT_EQ(parse("<a>" + std::string(30, 'x') + "</a>", 40).status, XmlNotEnoughMemory);
  EXPECT_EQ(parse("<a k='" + std::string(30, 'x') + "'/>", 40).status, XmlUncompleteTag);
  // The value has 22 units against 3 for its name, so replacing the entity makes the text grow.
  // The same input passes with 256 units below.
  const XmlEntity longValue[] = {{"&l;", "0123456789012345678901"}, {nullptr, nullptr}};
  EXPECT_EQ(parse("<a k='&l;'/>", 40, longValue).status, XmlNotEnoughMemory);
  EXPECT_EQ(parse("<a>&l;</a>", 40, longValue).status, XmlNotEnoughMemory);
  EXPECT_EQ(parse("<a>&l;</a>", 256, longValue).log, "<a>[0123456789012345678901]</a>");
  EXPECT_EQ(parse("<a>x</a>", 1).status, XmlNoBuffer);
}

TEST(XmlParser, LimitAndMissingPieces) {
  // Eight units are exactly "<a>x</a>", so the parse stops before <b/> and the limit is counted
  // down to 0.
  int32_t limit = 8;
  Parse r = parse("<a>x</a><b/>", 256, nullptr, &limit);
  EXPECT_EQ(r.log, "<a>[x]</a>");
  EXPECT_EQ(limit, 0);
  XmlParser p;
  initXmlParser(&p);
  // The read callback is checked before the buffer, so each call here reports the next missing
  // piece.
  EXPECT_EQ(parseXml(&p, nullptr), XmlNoReadCallback);
  setXmlReadCallback(&p, readUtf8IntoXml);
  EXPECT_EQ(parseXml(&p, nullptr), XmlNoBuffer);
  int32_t line = 0;
  EXPECT_STREQ(xmlErrorText(&p, 12, &line), "Uncomplete XML tag");
  EXPECT_EQ(line, 1);
  EXPECT_STREQ(xmlErrorText(&p, 99, nullptr), "");
}

TEST(XmlParser, CallbackRefusalsEndTheParse) {
  std::vector<char16_t> buffer(64);
  std::string text = "<a>x</a>";
  // The number picks the one handler that refuses and is also the status expected back. The other
  // handlers stay unset, so the parse must get past them to reach the refusing one.
  auto run = [&](int which) {
    XmlReader reader{text.data(), int32_t(text.size()), 0};
    XmlParser p;
    initXmlParser(&p);
    setXmlReadCallback(&p, readUtf8IntoXml);
    setXmlReadData(&p, &reader);
    setXmlBuffer(&p, buffer.data(), 64);
    auto no = [](void*) { return false; };
    if (which == 2) setXmlStartDocumentHandler(&p, no);
    if (which == 3) setXmlEndDocumentHandler(&p, no);
    if (which == 4)
      setXmlStartElementHandler(
          &p, [](const char16_t*, int32_t, const char16_t*, void*) { return false; });
    if (which == 5)
      setXmlEndElementHandler(&p, [](const char16_t*, int32_t, void*) { return false; });
    if (which == 6)
      setXmlCharactersHandler(&p, [](const char16_t*, int32_t, void*) { return false; });
    return parseXml(&p, nullptr);
  };
  for (int which = 2; which <= 6; which++) EXPECT_EQ(run(which), which);
}

TEST(XmlParser, Readers) {
  // UTF-8: one to four bytes, a character beyond U+FFFF as its surrogate
  // pair; broken and cut sequences are refused.
  const char* bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF!";
  int32_t at = 0;
  char16_t u;
  std::vector<char16_t> got;
  while (decodeUtf8Char(bytes, -1, &at, &u)) got.push_back(u);
  EXPECT_EQ(std::u16string(got.begin(), got.end()), u"a\u00E9\u20AC\U0001F600\U0010FFFF!");
  // In turn: a sequence cut after three of four bytes, one that would encode U+110000, and one
  // whose third byte is no continuation byte. Each failure moves on by a single byte.
  for (const char* bad : {"\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xF0\x9F\x41\x80"}) {
    at = 0;
    EXPECT_FALSE(decodeUtf8Char(bad, int32_t(std::strlen(bad)), &at, &u)) << bad;
    EXPECT_EQ(at, 1);
  }
  at = 0;
  EXPECT_FALSE(decodeUtf8Char("\xC3", 1, &at, &u));
  // A pair that a read of one unit at a time meets stays whole.
  {
    std::u16string units;
    XmlReader one{"x\xF0\x9F\x98\x80y", 6, 0};
    char16_t unit;
    int32_t n = 0;
    while (readUtf8IntoXml(&unit, 1, &n, nullptr, &one) == XmlOk) units += unit;
    EXPECT_EQ(units, u"x\U0001F600y");
  }
  // An invalid sequence ends a read and is the error of the next one: the
  // input is never cut short silently.
  char16_t out[8];
  int32_t count = 0;
  // The literal is split because the hex escape would otherwise take the c as another digit.
  XmlReader r8{
      "ab\xFF"
      "c",
      4, 0};
  EXPECT_EQ(readUtf8IntoXml(out, 8, &count, nullptr, &r8), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(readUtf8IntoXml(out, 8, &count, nullptr, &r8), XmlReadError);
  EXPECT_EQ(parse("<a>x\xFF</a>").status, XmlReadError);
  const char16_t units[] = u"xyz";
  // The reader starts at unit 1 of 3, so it delivers two units and takes the limit from 5 to 3.
  XmlReader r16{units, 3, 1};
  int32_t limit = 5;
  EXPECT_EQ(read16BitIntoXml(out, 8, &count, &limit, &r16), 0);
  EXPECT_EQ(std::u16string(out, size_t(count)), u"yz");
  EXPECT_EQ(limit, 3);
  EXPECT_EQ(read16BitIntoXml(out, 8, &count, nullptr, &r16), XmlEndOfFile);
  XmlReader rb{"\xE9!", 2, 0};
  EXPECT_EQ(read8BitIntoXml(out, 1, &count, nullptr, &rb), 0);
  EXPECT_EQ(out[0], u'\u00E9');
}

// With the flag set, everything up to the colon is ignored, but the rest must match in full. A
// prefix has to be followed by a colon or the end of the name.
TEST(XmlParser, NameMatching) {
  EXPECT_TRUE(matchXmlAttributeName(u"m:color", "color", true));
  EXPECT_FALSE(matchXmlAttributeName(u"m:color", "color", false));
  EXPECT_FALSE(matchXmlAttributeName(u"colors", "color", true));
  EXPECT_TRUE(matchXmlNamePrefix(u"xmlns", "xmlns"));
  EXPECT_TRUE(matchXmlNamePrefix(u"xmlns:m", "xmlns"));
  EXPECT_FALSE(matchXmlNamePrefix(u"xmlnsm", "xmlns"));
}

TEST(XmlParser, Lines) {
  std::string text = "one\r\ntwo\nlast";
  std::vector<char16_t> buffer(32);
  XmlReader reader{text.data(), int32_t(text.size()), 0};
  XmlParser p;
  initXmlParser(&p);
  setXmlReadCallback(&p, readUtf8IntoXml);
  setXmlReadData(&p, &reader);
  setXmlBuffer(&p, buffer.data(), 32);
  std::vector<std::string> lines;
  const char16_t* line;
  int32_t n;
  // The last line has no line end and is still returned; the call after it gives a nonzero status
  // and ends the loop. Each line is copied before it is dropped.
  while (readXmlLine(&p, &line, &n, nullptr) == 0) {
    lines.push_back(narrow(line, n));
    dropXmlLine(&p);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "last"}));
}

}  // namespace xml_parser_test
