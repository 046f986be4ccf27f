// The XML file reader: the nesting walk held against TinyXML's own parse on
// texts built to mislead a simpler count, deep files refused before the
// parser sees them, and the problems a file can have.
#include "core/xml_file.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>

#include "core_test_support.h"
#include "xml_test_support.h"

using core_test::ConsoleCapture;
using core_test::ReadFile;
using core_test::ScratchFolder;
using core_test::WriteFile;

namespace {

// Makes depth or bulk from a short piece: three times <a> is three open levels. End tags have to
// be added by the caller.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A text with the label that a failed check prints. The depth tests below use it for their own
// lists too.
struct WalkCase {
  const char* name;
  std::string text;
};

// Each hides tags where a reader that skips the wrong span would miss them:
// inside what looks like a comment, a quote or a declaration, but which
// TinyXML reads as elements (or the other way round).
std::vector<WalkCase> TrickyTexts() {
  // In UTF-8 the byte E0 announces three bytes, so it takes the next two characters with it: in E0
  // <!-- the <! is gone, no comment opens, and the <b> after it is an element. Under ISO-8859-1
  // the same bytes do open a comment. The walk has to follow the declaration or byte order mark to
  // tell the two apart.
  return {
      {"plain", "<a><b><c/></b><b/></a>"},
      {"comment and CDATA hold no elements", "<a><!-- <b><c> --><![CDATA[<b><c>]]><d/></a>"},
      {"quoted > and < in attributes", "<a x='>' y=\"<b>\"><b z=\"/>\"><c/></b></a>"},
      {"bare attribute values", "<a x=1 y=two><b z=3/></a>"},
      {"a declaration's quoted value is one value", "<?xml version=\"<!--\"?><a><b><c><d/></c></b></a>-->"},
      {"other declaration words end at a blank or >", "<?xml foo=\"> <!-- \"?><a><b><c/></b></a>-->"},
      {"a numeric entity runs to its semicolon", "<a>&#<!--#;<b><c><d/></c></b>--></a>"},
      {"a hex entity runs to its semicolon", "<a>&#x<!--x;<b><c/></b>--></a>"},
      {"a UTF-8 lead byte swallows a quote", "<?xml version=\"1.0\"?><a x=\"\xE0\"=\" ><b><c><d/></c></b>\" ></a>"},
      {"a UTF-8 lead byte swallows a <", "<?xml version=\"1.0\"?><a>\xE0<!--<b><c/></b>--></a>"},
      {"byte order mark", "\xEF\xBB\xBF<a>\xE0<!--<b><c/></b>--></a>"},
      {"legacy encoding reads byte by byte", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE0<!--<b/>--></a>"},
      {"text after the root ends the document", "<a/>text<b><c><d/></c></b>"},
      {"end tags with blanks", "<a><b></b   ><c><d/></c ></a>"},
      {"a wrong end tag stops the parse", "<a><b></a><c><d><e/></d></c>"},
      {"a repeated attribute", "<a x='1' x='2'><b><c/></b></a>"},
      {"an unknown node and a doctype", "<!DOCTYPE a [<!ENTITY x 'y'>]><a><? pi ?><b/></a>"},
      {"cut off inside a tag", "<a><b x='1"},
      {"cut off inside a UTF-8 sequence", "<a><b x='\xF0"},
      {"cut off inside a declaration", "<?xml version='1.0'  "},
      {"cut off inside an inner declaration", "<a><b><?xml version='1.0' "},
  };
}

}  // namespace

// Runs both readers over each text. The walk may count too many levels on a text TinyXML rejects,
// but never too few, since the file reader relies on it to keep deep input from the parser.
TEST(XmlNesting, TheWalkNeverCountsFewerLevelsThanTinyXmlReaches) {
  for (const WalkCase& c : TrickyTexts()) {
    bool parsed = false;
    int parsedDepth = core_test::ParsedDepth(c.text, &parsed);
    // The limit of 1000 is far above the depth of these texts, so it never cuts a count short.
    XmlNesting nesting = Xml_MeasureNesting(c.text.c_str(), 1000);
    // When the walk could not follow the text to its end, depth alone is no bound. The larger of
    // depth and possibleStarts is what must cover the parser's tree.
    int bound = nesting.complete ? nesting.depth : std::max(nesting.depth, nesting.possibleStarts);
    EXPECT_GE(bound, parsedDepth) << c.name;
    // On text that TinyXML accepts, a bound is not enough: the walk must finish and give the exact
    // depth.
    if (parsed) {
      EXPECT_TRUE(nesting.complete) << c.name;
      EXPECT_EQ(nesting.depth, parsedDepth) << c.name;
    }
  }
}

// One level past the limit is enough to refuse a text, so the walk gives 257 and not 100,000.
TEST(XmlNesting, CountingStopsPastTheLimit) {
  std::string deep = Repeat("<a>", 100000);
  XmlNesting nesting = Xml_MeasureNesting(deep.c_str(), 256);
  EXPECT_EQ(nesting.depth, 257);
}

TEST(XmlFile, DeepFilesAreRefusedBeforeTheParserSeesThem) {
  ScratchFolder folder;
  // The log path and level are globals. They are set here so that the refusal can be checked in
  // the log file as well as on the console.
  snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "server.log");
  g_iLogMinLevel = 1;
  ConsoleCapture console;
  const int kDeep = 40000;
  // Each of these would take TinyXML 40,000 calls deep.
  const WalkCase deepFiles[] = {
      {"plain", Repeat("<a>", kDeep)},
      {"behind a declaration's quote", "<?xml version=\"<!--\"?>" + Repeat("<a>", kDeep) + "-->"},
      {"behind an entity", "<r>&#<!--#;" + Repeat("<a x='1'>", kDeep) + "-->"},
      {"behind a UTF-8 lead byte", "<?xml version=\"1.0\"?><r x=\"\xE0\"=\" >" + Repeat("<a>", kDeep) + "\">"},
      {"closed properly", Repeat("<a>", kDeep) + Repeat("</a>", kDeep)},
  };
  for (const WalkCase& c : deepFiles) {
    WriteFile("deep.xml", c.text);
    TiXmlDocument document;
    XmlFileProblem problem = XML_FILE_OK;
    EXPECT_FALSE(Xml_LoadFile(&document, "deep.xml", &problem)) << c.name;
    EXPECT_EQ(problem, XML_FILE_TOO_DEEP) << c.name;
    // An empty document shows that no part of the file was turned into nodes before the refusal.
    EXPECT_EQ(document.FirstChild(), nullptr) << c.name;
    // The whole captured text is compared, so each file must give exactly one warning and nothing
    // from the round before.
    EXPECT_EQ(console.Take(),
              "\033[31;1mWARNING: \033[0;1mdeep.xml nests its elements deeper than 256 levels; it is not read.\n")
        << c.name;
  }
  // The log line is searched for, not compared whole, because other text stands before the
  // message.
  EXPECT_NE(ReadFile("server.log").find("> deep.xml nests its elements deeper than 256 levels; it is not read.\n"),
            std::string::npos);

  // The bound itself is read; a long flat file is not deep.
  const WalkCase fine[] = {
      {"256 levels", Repeat("<a>", 256) + Repeat("</a>", 256)},
      {"50,000 bans", "<bans>" + Repeat("<ban ip=\"1.2.3.4\" qnid=\"0\" name=\"0\" type=\"2\" />", 50000) + "</bans>"},
  };
  // The ban list holds 50,000 elements but only two levels, so size alone must not lead to a
  // refusal.
  for (const WalkCase& c : fine) {
    WriteFile("fine.xml", c.text);
    TiXmlDocument document;
    EXPECT_TRUE(Xml_LoadFile(&document, "fine.xml")) << c.name << ": " << document.ErrorDesc();
  }
  // 257 is the first depth refused, the other side of the 256 case above.
  WriteFile("over.xml", Repeat("<a>", 257) + Repeat("</a>", 257));
  TiXmlDocument over;
  EXPECT_FALSE(Xml_LoadFile(&over, "over.xml"));
  console.Take();
  // Clears the global path so that later tests in this process do not log to this file.
  g_szServerLogPath[0] = '\0';
}

// Each kind of bad file must give its own problem code and its own wording. The document is passed
// to the description because broken XML is reported with the parser's error and line.
TEST(XmlFile, ProblemsAreToldApart) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::string text;
    XmlFileProblem problem;
    const char* description;
  };
  // The byte 0 case gives its length, 6 + 1 + 6 + 7 = 20; without it the string would end after
  // <bans>.
  const Case cases[] = {
      {"empty", "", XML_FILE_EMPTY, "it is empty"},
      {"blanks", " \r\n\t\n", XML_FILE_EMPTY, "it is empty"},
      {"a byte 0", std::string("<bans>\0<ban/></bans>", 20), XML_FILE_BINARY, "it holds binary data"},
      {"control bytes", "\x01\x02\x03\x7f\x10garbage", XML_FILE_BINARY, "it holds binary data"},
      {"plain text", "these are not bans", XML_FILE_NOT_XML, "it is not XML (no element in it)"},
      {"broken XML", "<bans>\n<ban ip='1'>\n</bans>", XML_FILE_NOT_XML,
       "it is not XML (Error reading end tag. at line 3)"},
  };
  for (const Case& c : cases) {
    WriteFile("file.xml", c.text);
    TiXmlDocument document;
    // Starts as OK, so a load that fails without setting the problem is caught.
    XmlFileProblem problem = XML_FILE_OK;
    EXPECT_FALSE(Xml_LoadFile(&document, "file.xml", &problem)) << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
    EXPECT_EQ(Xml_DescribeProblem(problem, &document), c.description) << c.name;
  }
  TiXmlDocument missing;
  XmlFileProblem problem = XML_FILE_OK;
  EXPECT_FALSE(Xml_LoadFile(&missing, "missing.xml", &problem));
  EXPECT_EQ(problem, XML_FILE_MISSING);
  // The document itself also carries TinyXML's own error, for callers that look only there.
  EXPECT_EQ(missing.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);

  // A good file loads as TinyXML's own LoadFile would: CR LF read as LF,
  // the document named by its path.
  WriteFile("good.xml", "<?xml version=\"1.0\"?>\r\n<bans>\r\n  <ban ip=\"1.2.3.4\" type=\"2\" />\r\n</bans>\r\n");
  TiXmlDocument good;
  ASSERT_TRUE(Xml_LoadFile(&good, "good.xml", &problem));
  // The variable still held XML_FILE_MISSING from the load above, so this shows that success
  // writes it too.
  EXPECT_EQ(problem, XML_FILE_OK);
  EXPECT_STREQ(good.Value(), "good.xml");
  TiXmlDocument reference;
  ASSERT_TRUE(reference.LoadFile("good.xml"));
  // Printing both trees compares their elements, attributes and nesting in one step.
  TiXmlPrinter ours, theirs;
  good.Accept(&ours);
  reference.Accept(&theirs);
  EXPECT_EQ(std::string(ours.CStr()), std::string(theirs.CStr()));
}
