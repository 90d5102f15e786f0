// The built-in output formats: constant data, fields in the record's order.
#include "markup/markup_catalogue.h"

#include "markup/markup_char_hooks.h"

// Each record names only the words it fills; the rest are empty or zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

void* table(const MarkupCharEscape* entries) { return const_cast<MarkupCharEscape*>(entries); }

// A LaTeX table cell: a one-line column where the table fits the line
// (w is 0), else a paragraph of the column's share of it (w thousandths of
// the line less the space around its c columns).
#define MarkupLatexCellBegin                                  \
  "%%{w<1}\\begin{tabular}[t]{@{}l@{}}%%%%{w>0}\\markupcell{" \
  "%{2*c}}{%{w}}%%"
#define MarkupLatexCellEnd "%%{w<1}\\end{tabular}%%%%{w>0}\\end{minipage}%%"

}  // namespace

const MarkupOutputFormat markupFormats[MarkupFormatCount] = {
    // 0: plain text (help texts).
    {
        .joinSpace = " ",
        .indentPerLevel = 3,
        .defaultFontSize = 10,
        .templateEscape = '%',
        .maxHeadingLevel = 4,
        .headingBegin = "%%{4-l} %%%%{i>0}%{i}. %%",
        .headingEnd = "\n\n",
        .paragraphEnd = "\n\n",
        .lineBreak = "\n",
        .preBlockEnd = "\n",
        .preLineEnd = "\n",
        .bulletListEnd = "%%{l=1}\n%%",
        .bulletItemBegin = "%%{3*l-2} %%- ",
        .bulletItemEnd = "\n",
        .numberedListEnd = "%%{l=1}\n%%",
        .numberedItemBegin = "%%{3*l-3} %%%{i}. ",
        .numberedItemEnd = "\n",
        .definitionListEnd = "%%{l=1}\n%%",
        .termBegin = "%%{3*l-3} %%",
        .termEnd = "\n",
        .descriptionBegin = "%%{3*l-1} %%",
        .descriptionEnd = "\n",
        .indentSectionEnd = "%%{l=1}\n%%",
        .indentParagraphBegin = "%%{3*l} %%",
        .indentParagraphEnd = "\n",
        .tableEnd = "\n",
        .rowEnd = "\n",
        .headerCellEnd = "\t",
        .cellEnd = "\t",
        .rule = "%%{10}-%%\n\n",
        .wrapWidth = 70,
    },
    // 1: compact text (titles and versions).
    {
        .joinSpace = " ",
        .indentPerLevel = 3,
        .defaultFontSize = 10,
        .templateEscape = '%',
        .maxHeadingLevel = 4,
        .headingBegin = "%%{p>0}\n%%%%{4-l} %%%%{i>0}%{i}. %%",
        .headingEnd = "\n",
        .paragraphEnd = "\n",
        .lineBreak = "\n",
        .preLineEnd = "\n",
        .bulletListEnd = "%%{l=1}%%",
        .bulletItemBegin = "%%{3*l-2} %%- ",
        .bulletItemEnd = "\n",
        .numberedListEnd = "%%{l=1}%%",
        .numberedItemBegin = "%%{3*l-3} %%%{i}. ",
        .numberedItemEnd = "\n",
        .definitionListEnd = "%%{l=1}%%",
        .termBegin = "%%{3*l-3} %%",
        .termEnd = "\n",
        .descriptionBegin = "%%{3*l-1} %%",
        .descriptionEnd = "\n",
        .indentSectionEnd = "%%{l=1}%%",
        .indentParagraphBegin = "%%{3*l} %%",
        .indentParagraphEnd = "\n",
        .rowEnd = "\n",
        .headerCellEnd = "\t",
        .cellEnd = "\t",
        .rule = "%%{10}-%%\n",
        .wrapWidth = 70,
    },
    // 2: XML-like structure dump.
    {
        .joinSpace = " ",
        .indentPerLevel = 3,
        .defaultFontSize = 10,
        .templateEscape = '%',
        .documentBegin = "<doc>\n",
        .documentEnd = "</doc>\n",
        .maxHeadingLevel = 4,
        .headingBegin = "<h l=\"%{l}\" i=\"%{i}\">",
        .headingEnd = "</h>\n",
        .paragraphBegin = "<p>",
        .paragraphEnd = "</p>\n",
        .lineBreak = "<br/>\n",
        .preBlockBegin = "<pre>",
        .preBlockEnd = "</pre>\n",
        .preLineBegin = "<preline>",
        .preLineEnd = "</preline>\n",
        .bulletListBegin = "%%{l-1} %%<ul l=\"%{l}\">\n",
        .bulletListEnd = "%%{l-1} %%</ul>\n",
        .bulletItemBegin = "%%{l} %%<uli>",
        .bulletItemEnd = "</uli>\n",
        .numberedListBegin = "%%{l-1} %%<ol l=\"%{l}\">\n",
        .numberedListEnd = "%%{l-1} %%</ol>\n",
        .numberedItemBegin = "%%{l} %%<oli i=\"%{i}\">",
        .numberedItemEnd = "</oli>\n",
        .definitionListBegin = "%%{l-1} %%<dl l=\"%{l}\">\n",
        .definitionListEnd = "%%{l-1} %%</dl>\n",
        .termBegin = "%%{l} %%<dlt>",
        .termEnd = "</dlt>\n",
        .missingTerm = "%%{l} %%<dlt/>\n",
        .descriptionBegin = "%%{l} %%<dld>",
        .descriptionEnd = "</dld>\n",
        .indentSectionBegin = "%%{l-1} %%<indentsec l=\"%{l}\">\n",
        .indentSectionEnd = "%%{l-1} %%</indentsec>\n",
        .indentParagraphBegin = "%%{l} %%<indentpar>",
        .indentParagraphEnd = "</indentpar>\n",
        .tableBegin = "<table>\n",
        .tableEnd = "</table>\n",
        .rowBegin = " <tr>\n",
        .rowEnd = " </tr>\n",
        .headerCellBegin = "  <th>",
        .headerCellEnd = "</th>\n",
        .cellBegin = "  <td>",
        .cellEnd = "</td>\n",
        .rule = "<hr/>\n",
        .boldBegin = "<b>",
        .boldEnd = "</b>",
        .italicBegin = "<i>",
        .italicEnd = "</i>",
        .underlineBegin = "<u>",
        .underlineEnd = "</u>",
        .superscriptBegin = "<super>",
        .superscriptEnd = "</super>",
        .subscriptBegin = "<sub>",
        .subscriptEnd = "</sub>",
        .monospaceBegin = "<code>",
        .monospaceEnd = "</code>",
        .linkBegin = "<a href=\"",
        .linkEnd = "</a>",
        .linkSeparator = "\">",
        .imageBegin = "<img src=\"",
        .imageEnd = "\" />",
        .imageSeparator = "\" alt=\"",
        .plainAltText = 1,
        // Text and attribute values are escaped as XML reads them, so that
        // every dump is well-formed (a target's quote cannot end its
        // attribute); the characters that XML refuses become U+FFFD.
        .targetHook = escapeXmlTargetByTable,
        .targetHookData = table(markupHtmlEntities),
        .charHook = escapeXmlCharByTable,
        .charHookData = table(markupHtmlEntities),
        .preCharHook = escapeXmlCharByTable,
        .preCharHookData = table(markupHtmlEntities),
        .wrapWidth = 70,
    },
    // 3: null (runs the converter for its hooks alone).
    {
        .defaultFontSize = 10,
        .templateEscape = '%',
        .maxHeadingLevel = 4,
        .targetHook = skipMarkupTarget,
        .charHook = skipMarkupChar,
        .preCharHook = skipMarkupChar,
        .wrapWidth = -1,
    },
    // 4: canonical markup.
    {
        .joinSpace = " ",
        .defaultFontSize = 10,
        .templateEscape = '%',
        .maxHeadingLevel = 6,
        .headingBegin = "%%{l}=%%",
        .headingEnd = "%%{l}=%%\n",
        .paragraphEnd = "\n\n",
        .lineBreak = "\\\\",
        .preBlockBegin = "{{{\n",
        .preBlockEnd = "}}}\n\n",
        .preLineEnd = "\n",
        .bulletListEnd = "%%{l=1}\n%%",
        .bulletItemBegin = "%L ",
        .bulletItemEnd = "\n",
        .numberedListEnd = "%%{l=1}\n%%",
        .numberedItemBegin = "%L ",
        .numberedItemEnd = "\n",
        .definitionListEnd = "%%{l=1}\n%%",
        .termBegin = "%L ",
        .termEnd = "\n",
        .descriptionBegin = "%L ",
        .descriptionEnd = "\n",
        .indentSectionEnd = "%%{l=1}\n%%",
        .indentParagraphBegin = "%%{l}:%% ",
        .indentParagraphEnd = "\n",
        .tableEnd = "\n",
        // A closing separator, so that an empty last cell stays a cell.
        .rowEnd = "|\n",
        .headerCellBegin = "|=",
        .cellBegin = "|",
        .rule = "----\n\n",
        .boldBegin = "**",
        .boldEnd = "**",
        .italicBegin = "//",
        .italicEnd = "//",
        .underlineBegin = "__",
        .underlineEnd = "__",
        .superscriptBegin = "^^",
        .superscriptEnd = "^^",
        .subscriptBegin = ",,",
        .subscriptEnd = ",,",
        .monospaceBegin = "##",
        .monospaceEnd = "##",
        .linkBegin = "[[",
        .linkEnd = "]]",
        .linkSeparator = "|",
        .imageBegin = "{{",
        .imageEnd = "}}",
        .imageSeparator = "|",
        // Styles inside an alternative text are kept: readers that show it
        // plain drop them again.
        .targetHook = writeMarkupRewriteTarget,
        .charHook = escapeMarkupSourceChar,
        .preCharHook = escapeMarkupPreChar,
        .wrapWidth = 70,
        .breakTest = wrapMarkupLine,
    },
    // 5: HTML.
    {
        .joinSpace = " ",
        .indentPerLevel = 2,
        .defaultFontSize = 0,
        .templateEscape = '%',
        // The doctype keeps browsers out of quirks mode and the charset
        // lets readers take the UTF-8 text as UTF-8, not Latin-1.
        .documentBegin = "<!DOCTYPE html>\n"
                         "<!-- Generated by Wendlebar Markup Engine, Jul 11 2011 17:46:41 -->\n"
                         "<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n",
        .documentEnd = "</body>\n</html>\n",
        .maxHeadingLevel = 4,
        .headingBegin =
            "<h%{l}%%{x} id=\"h%{o}\"%%%%{s>0} style=\"font-size:%{l=1&3*s|l=2&2*s|l=3&3*s/"
            "2|5*s/4}pt\"%%>%%{i>0}%{i}. %%",
        .headingEnd = "</h%{l}>\n",
        .paragraphBegin = "<p%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .paragraphEnd = "</p>\n",
        .lineBreak = "<br />",
        .preBlockBegin = "<pre%%{s>0} style=\"font-size:%{s}pt\"%%>\n",
        .preBlockEnd = "</pre>\n",
        .preLineEnd = "\n",
        .itemsHoldNestedLists = 1,
        .bulletListBegin = "\n<ul>\n",
        .bulletListEnd = "</ul>\n",
        .bulletItemBegin = "%%{2*l} %%<li%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .bulletItemEnd = "</li>\n",
        .numberedListBegin = "\n<ol>\n",
        .numberedListEnd = "</ol>\n",
        .numberedItemBegin = "%%{2*l} %%<li%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .numberedItemEnd = "</li>\n",
        .definitionListBegin = "\n<dl>\n",
        .definitionListEnd = "</dl>\n",
        .termBegin = "%%{2*l} %%<dt%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .termEnd = "</dt>\n",
        .descriptionBegin = "%%{2*l} %%<dd%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .descriptionEnd = "</dd>\n",
        .indentSectionBegin = "<div style=\"margin-left:2em%%{s>0}; font-size:%{s}pt%%\">\n",
        .indentSectionEnd = "</div>\n",
        .indentParagraphBegin = "%%{2*l} %%<p%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .indentParagraphEnd = "</p>\n",
        .tableBegin = "<table>\n",
        .tableEnd = "</table>\n",
        .rowBegin = "<tr>",
        .rowEnd = "</tr>\n",
        .headerCellBegin = "<th%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .headerCellEnd = "</th>\n",
        .cellBegin = "<td%%{s>0} style=\"font-size:%{s}pt\"%%>",
        .cellEnd = "</td>\n",
        .rule = "<hr />\n",
        .boldBegin = "<b>",
        .boldEnd = "</b>",
        .italicBegin = "<i>",
        .italicEnd = "</i>",
        .underlineBegin = "<u>",
        .underlineEnd = "</u>",
        .superscriptBegin = "<sup>",
        .superscriptEnd = "</sup>",
        .subscriptBegin = "<sub>",
        .subscriptEnd = "</sub>",
        .monospaceBegin = "<tt>",
        .monospaceEnd = "</tt>",
        .linkBegin = "<a href=\"",
        .linkEnd = "</a>",
        .linkSeparator = "\">",
        .imageBegin = "<img src=\"",
        .imageEnd = "\" />",
        .imageSeparator = "\" alt=\"",
        .plainAltText = 1,
        .targetHook = escapeXmlTargetByTable,
        .targetHookData = table(markupHtmlEntities),
        .charHook = escapeXmlCharByTable,
        .charHookData = table(markupHtmlEntities),
        .preCharHook = escapeXmlCharByTable,
        .preCharHookData = table(markupHtmlEntities),
        .wrapWidth = 70,
    },
    // 6: RTF.
    {
        .joinSpace = " ",
        .defaultFontSize = 10,
        .templateEscape = '%',
        .documentBegin = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss "
                         "Helvetica;}{\\f2\\fmodern "
                         "Courier;}}\n",
        .documentEnd = "\n}\n",
        .maxHeadingLevel = 4,
        .headingBegin = "{\\pard\\sb%{500-100*l}\\li60\\sa40%%{l=1}\\qc%%\\f1\\fs%{l=1&3*s|l=2&5*s/"
                        "2|l=3&2*s|3*s/"
                        "2}%%{l!2}\\b%% %%{i>0}%{i}. %%",
        .headingEnd = "\\par}\n",
        .paragraphBegin = "{\\pard\\sb80\\li60\\qj\\fi160\\f0\\fs%{2*s} ",
        .paragraphEnd = "\\par}\n",
        .lineBreak = "\\line ",
        .preBlockBegin = "{\\pard\\sb80\\li160\\f2\\fs%{2*s} ",
        .preBlockEnd = "}\n",
        .preLineEnd = "\\par\n",
        .bulletItemBegin = "{\\pard\\sb80\\li%{60+100*l}\\qj\\fi160\\f0\\fs%{2*s} * ",
        .bulletItemEnd = "\\par}\n",
        .numberedItemBegin = "{\\pard\\sb80\\li%{60+100*l}\\qj\\fi160\\f0\\fs%{2*s} %{i}. ",
        .numberedItemEnd = "\\par}\n",
        .termBegin = "{\\pard\\sb80\\li%{60+100*l}\\qj\\f0\\fs%{2*s}\\i ",
        .termEnd = "\\par}\n",
        .descriptionBegin = "{\\pard\\sb80\\qj\\fi160\\f0\\fs%{2*s}\\li320 ",
        .descriptionEnd = "\\par}\n",
        .indentParagraphBegin = "{\\pard\\sb80\\li%{60+100*l}\\qj\\fi160\\f0\\fs%{2*s} ",
        .indentParagraphEnd = "\\par}\n",
        .tableBegin = "{\\par\\li60 ",
        .tableEnd = "\\pard}\n",
        .rowBegin = "\\trowd\\trautofit1 ",
        .rowEnd = "\\row\n",
        .headerCellBegin = "\\pard\\intbl\\sb80\\qc\\fi160\\f0\\fs%{2*s} {\\b ",
        .headerCellEnd = "}\\cell\n",
        .cellBegin = "\\pard\\intbl\\sb80\\qj\\fi160\\f0\\fs%{2*s} ",
        .cellEnd = "\\cell\n",
        .rule = "\\hrule\n",
        .boldBegin = "{\\b ",
        .boldEnd = "}",
        .italicBegin = "{\\i ",
        .italicEnd = "}",
        .underlineBegin = "{\\ul ",
        .underlineEnd = "}",
        .superscriptBegin = "{\\super ",
        .superscriptEnd = "}",
        .subscriptBegin = "{\\sub ",
        .subscriptEnd = "}",
        .monospaceBegin = "{\\f2 ",
        .monospaceEnd = "}",
        .linkBegin = "{\\field{\\*\\fldinst{HYPERLINK \"",
        .linkEnd = "}}",
        .linkSeparator = "\"}}{\\fldrslt ",
        .targetHook = writeRtfMarkupTarget,
        .charHook = escapeRtfChar,
        .preCharHook = escapeRtfChar,
        .wrapWidth = 70,
        .breakTest = canBreakRtfLine,
    },
    // 7: LaTeX.
    {
        .joinSpace = " ",
        .indentPerLevel = 2,
        .defaultFontSize = 10,
        .templateEscape = '%',
        // T1 fonts hold the guillemets and the low quotes that German and
        // French text needs (OT1 has neither); Latin Modern draws them.
        .documentBegin =
            "\\documentclass[%{s}pt]{article}\n\\usepackage[utf8]{inputenc}\n"
            "\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n\\usepackage{alltt}\n"
            // A character that no loaded font has still shows: Greek
            // letters and a few symbols as the math fonts draw them
            // (not the large operators, whose glyphs read back as
            // other letters), anything else as its code point,
            // [U+65E5]. The handler of undefined characters gets the
            // character's UTF-8 bytes and decodes them to a number.
            "\\makeatletter\n"
            "\\protected\\def\\UTFviii@undefined@err#1{\\expandafter\\markup@missing"
            "\\string#1\\relax}\n"
            "\\def\\markup@missing#1:#2\\relax{\\markupchar{\\the\\numexpr"
            "\\decode@UTFviii#2\\relax}}\n"
            "\\protected\\def\\markupchar#1{\\ifcsname markup@u#1\\endcsname"
            "\\csname markup@u#1\\endcsname\\else{\\ttfamily[\\UTFviii@hexcodepoint{#1}]}"
            "\\fi}\n"
            // Runs of consecutive code points from a decimal start, up to
            // \markup@end, and single ones in hex.
            "\\def\\markup@chars#1#2{\\ifx\\markup@end#2\\expandafter\\@gobble\\else"
            "\\expandafter\\@firstofone\\fi{\\@namedef{markup@u#1}{\\ensuremath{#2}}"
            "\\expandafter\\markup@chars\\expandafter{\\the\\numexpr#1+1}}}\n"
            "\\def\\markup@char#1#2{\\@namedef{markup@u\\number\"#1}{\\ensuremath{#2}}}\n"
            "\\markup@chars{945}\\alpha\\beta\\gamma\\delta\\varepsilon\\zeta\\eta"
            "\\theta\\iota\\kappa\\lambda\\mu\\nu\\xi o\\pi\\rho\\varsigma\\sigma"
            "\\tau\\upsilon\\varphi\\chi\\psi\\omega\\markup@end\n"
            "\\markup@chars{913}{\\mathrm{A}}{\\mathrm{B}}\\Gamma\\Delta{\\mathrm{E}}"
            "{\\mathrm{Z}}{\\mathrm{H}}\\Theta{\\mathrm{I}}{\\mathrm{K}}\\Lambda"
            "{\\mathrm{M}}{\\mathrm{N}}\\Xi{\\mathrm{O}}\\Pi{\\mathrm{P}}\\markup@end\n"
            "\\markup@chars{931}\\Sigma{\\mathrm{T}}\\Upsilon\\Phi{\\mathrm{X}}\\Psi"
            "\\Omega\\markup@end\n"
            "\\markup@char{3D1}\\vartheta\\markup@char{3D5}\\phi\\markup@char{3D6}\\varpi"
            "\\markup@char{3F5}\\epsilon\\markup@char{2202}\\partial"
            "\\markup@char{2207}\\nabla\\markup@char{2208}\\in"
            "\\markup@char{221E}\\infty"
            "\\markup@char{2248}\\approx"
            "\\markup@char{2264}\\leq\\markup@char{2265}\\geq\\markup@char{2261}\\equiv"
            "\\markup@char{2212}{-}\\markup@char{22C5}\\cdot\n"
            // The symbols that the typewriter font lacks (trademark, service
            // mark, per ten thousand) come from the roman family there,
            // rather than vanishing.
            "\\def\\markup@symbol#1{\\iffontchar\\font#1\\char#1\\else"
            "{\\fontfamily{\\rmdefault}\\selectfont\\char#1}\\fi}\n"
            "\\def\\markup@roman#1#2{\\UndeclareTextCommand{#1}{TS1}"
            "\\DeclareTextCommand{#1}{TS1}{\\markup@symbol{#2}}}\n"
            "\\markup@roman\\texttrademark{151}\\markup@roman\\textpertenthousand{152}"
            "\\markup@roman\\textservicemark{159}\n"
            // A list that begins where its parent list has no item yet
            // gets an empty one.
            "\\let\\markupopenlist\\list\\def\\list{\\if@inlabel\\else"
            "\\if@newlist\\item[]\\fi\\fi\\markupopenlist}\n"
            // Lists nest as deep as the markup's levels: those
            // past LaTeX's limits are drawn as the deepest ones
            // it has, numbered by counters of their own.
            "\\def\\@toodeep{\\global\\advance\\@listdepth\\@ne}"
            "\\let\\@listvii\\@listvi\\let\\@listviii\\@listvi\\let\\@listix\\@listvi\n"
            "\\def\\itemize{\\advance\\@itemdepth\\@ne\\edef\\@itemitem{labelitem"
            "\\romannumeral\\the\\@itemdepth}\\expandafter\\list\\csname\\@itemitem"
            "\\endcsname{\\def\\makelabel##1{\\hss\\llap{##1}}}}\n"
            "\\def\\enumerate{\\advance\\@enumdepth\\@ne\\edef\\@enumctr{enum"
            "\\romannumeral\\the\\@enumdepth}\\expandafter\\list\\csname label\\@enumctr"
            "\\endcsname{\\usecounter\\@enumctr\\def\\makelabel##1{\\hss\\llap{##1}}}}\n"
            "\\def\\markupdeeper#1{\\newcounter{enum#1}\\expandafter\\def"
            "\\csname theenum#1\\endcsname{\\Alph{enum#1}}\\expandafter\\def"
            "\\csname labelenum#1\\endcsname{\\csname theenum#1\\endcsname.}"
            "\\expandafter\\let\\csname labelitem#1\\endcsname\\labelitemiv}\n"
            "\\markupdeeper{v}\\markupdeeper{vi}\\markupdeeper{vii}\\markupdeeper{viii}"
            // A cell of a table too wide for the line: #2 thousandths of
            // the line less the indentation and the space around #1/2
            // columns, at least 2em.
            "\\newlength\\markup@cell\n"
            "\\def\\markupcell#1#2{\\setlength\\markup@cell{\\dimexpr(\\linewidth-"
            "\\parindent-#1\\tabcolsep)*#2/1000\\relax}\\ifdim\\markup@cell<2em"
            "\\setlength\\markup@cell{2em}\\fi\\begin{minipage}[t]{\\markup@cell}"
            "\\raggedright}\n"
            // Sub- and superscripts take each blank-separated word apart.
            "\\long\\def\\markup@ifempty#1{\\if\\relax\\detokenize{#1}\\relax"
            "\\expandafter\\@firstoftwo\\else\\expandafter\\@secondoftwo\\fi}\n"
            "\\long\\def\\markup@word#1#2 #3\\markup@stop{\\markup@ifempty{#2}{}{#1{#2}}"
            "\\markup@ifempty{#3}{}{ \\markup@word#1#3\\markup@stop}}\n"
            "\\def\\markup@sub#1{\\ensuremath{_{\\mbox{#1}}}}\n"
            "\\protected\\long\\def\\markupsup#1{\\markup@word\\textsuperscript#1 "
            "\\markup@stop}\n"
            "\\protected\\long\\def\\markupsub#1{\\markup@word\\markup@sub#1 "
            "\\markup@stop}\n"
            "\\makeatother\n"
            // A line of few long words (a heading's, a narrow cell's)
            // stretches rather than running past the margin.
            "\\emergencystretch=3em\n"
            "\\usepackage{longtable}\n\\usepackage{hyperref}\n\\begin{document}\n",
        .documentEnd = "\n\\end{document}\n",
        .maxHeadingLevel = 4,
        .headingBegin = "\n\\%%{l>3&2|l-1}sub%%section%%{l>3|i<1}*%%{",
        .headingEnd = "}\n",
        .paragraphBegin = "\n",
        .paragraphEnd = "\n",
        // A break where no line has begun yet starts one first; {} ends the
        // command, so that a following '*' or '[' stays text.
        .lineBreak = "\\leavevmode\\\\{}",
        .preBlockBegin = "\n\\begin{alltt}\n",
        .preBlockEnd = "\\end{alltt}\n",
        .preLineEnd = "\n",
        .bulletListBegin = "\\begin{itemize}\n",
        .bulletListEnd = "\\end{itemize}\n",
        .bulletItemBegin = "%%{2*l} %%\\item ",
        .bulletItemEnd = "\n",
        .numberedListBegin = "\\begin{enumerate}\n",
        .numberedListEnd = "\\end{enumerate}\n",
        .numberedItemBegin = "%%{2*l} %%\\item ",
        .numberedItemEnd = "\n",
        .definitionListBegin = "\\begin{description}\n",
        .definitionListEnd = "\\end{description}\n",
        .termBegin = "%%{2*l} %%\\item[",
        .termEnd = "] ",
        .descriptionBegin = "\n",
        .descriptionEnd = "\n",
        .indentSectionBegin = "\\begin{itemize}\n",
        .indentSectionEnd = "\\end{itemize}\n",
        .indentParagraphBegin = "%%{2*l} %%\\item[] ",
        .indentParagraphEnd = "\n",
        // A paragraph of its own (a table after another stands below it)
        // that breaks across pages between its rows, a column per cell of
        // the widest row and one for the separator that ends every cell.
        .tableBegin = "\n\\begin{longtable}[l]{%%{c}l%%}\n",
        .tableEnd = "\\end{longtable}\n",
        .rowEnd = "\\\\\n",
        // Each cell is a one-column tabular of its own, so that a forced
        // line break inside it breaks the cell's line, not the row; in a
        // table too wide for the line, a paragraph of its column's share
        // of the line instead, whose lines wrap. A row with more cells
        // than the table has columns (its lines need not follow each
        // other) puts the rest into its last column.
        .headerCellBegin = "{\\bf " MarkupLatexCellBegin,
        .headerCellEnd = MarkupLatexCellEnd "}%%{n<c} &%% ",
        .cellBegin = MarkupLatexCellBegin,
        .cellEnd = MarkupLatexCellEnd "%%{n<c} &%% ",
        .boldBegin = "{\\bfseries ",
        .boldEnd = "}",
        .italicBegin = "{\\itshape ",
        .italicEnd = "}",
        .underlineBegin = "\\underline{",
        .underlineEnd = "}",
        // Raised or lowered word by word, so that a long run breaks
        // between its words as other text does.
        .superscriptBegin = "\\markupsup{",
        .superscriptEnd = "}",
        .subscriptBegin = "\\markupsub{",
        .subscriptEnd = "}",
        .monospaceBegin = "{\\ttfamily ",
        .monospaceEnd = "}",
        .linkBegin = "\\href{",
        .linkEnd = "}",
        .linkSeparator = "}{",
        .targetHook = writeLatexMarkupTarget,
        .charHook = escapeMarkupCharByTable,
        .charHookData = table(markupLatexEscapes),
        .preCharHook = escapeMarkupCharByTable,
        .preCharHookData = table(markupLatexPreEscapes),
        .wrapWidth = 70,
    },
    // 8: man page.
    {
        .joinSpace = " ",
        .defaultFontSize = 10,
        .templateEscape = '%',
        .documentBegin = ".TH title 1\n",
        .maxHeadingLevel = 2,
        .headingBegin = "%%{l=1}.SH%%%%{l>1}.SS%% ",
        .headingEnd = "\n",
        .paragraphBegin = ".P\n",
        .paragraphEnd = "\n",
        // A forced break keeps the words on both sides apart.
        .lineBreak = "\n.br\n",
        .preLineBegin = " ",
        .preLineEnd = "\n",
        .bulletItemBegin = ".IP *\n",
        .bulletItemEnd = "\n",
        .numberedItemBegin = ".IP %{i}\n",
        .numberedItemEnd = "\n",
        .termBegin = ".IP \"",
        .termEnd = "\"\n",
        .descriptionEnd = "\n",
        .indentParagraphBegin = "\n.P\n",
        .indentParagraphEnd = "\n",
        .tableBegin = ".P\n",
        .rowEnd = "\n.br\n",
        .headerCellEnd = " ",
        .cellEnd = " ",
        .rule = "\n",
        // A face switch, not a group: each style writes the whole face of
        // the styles still open (f: 1 bold, 2 italic).
        .boldBegin = "%%{f=3}\\f(BI%%%%{f=1}\\fB%%",
        .boldEnd = "%%{f=2}\\fI%%%%{f=0}\\fR%%",
        .italicBegin = "%%{f=3}\\f(BI%%%%{f=2}\\fI%%",
        .italicEnd = "%%{f=1}\\fB%%%%{f=0}\\fR%%",
        .charHook = escapeManChar,
        .preCharHook = escapeManChar,
        .wrapWidth = 70,
        .breakTest = canBreakManLine,
    },
    // 9: rich-edit text (the display installs its own hooks on a copy).
    {
        .joinSpace = " ",
        .defaultFontSize = 10,
        .templateEscape = '%',
        .maxHeadingLevel = 4,
        .headingBegin = "%%{i>0}%{i}. %%",
        .headingEnd = "\n",
        .paragraphEnd = "\n",
        .lineBreak = "\n",
        .preLineEnd = "\n",
        .bulletItemBegin = "- ",
        .bulletItemEnd = "\n",
        .numberedItemBegin = "%{i}. ",
        .numberedItemEnd = "\n",
        .termEnd = " ",
        .descriptionEnd = "\n",
        .indentParagraphEnd = "\n",
        .rowEnd = "\n",
        .headerCellEnd = "\t",
        .cellEnd = "\t",
        .rule = "\n",
        .wrapWidth = -1,
    },
};

const MarkupOutputFormat* getMarkupFormat(int index) {
  return index >= 0 && index < MarkupFormatCount ? &markupFormats[index] : nullptr;
}
