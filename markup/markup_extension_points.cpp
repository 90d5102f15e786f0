// The converter's side of plugins and line hooks: what a plugin call does to
// the block structure, and the re-parsing of extension output.
#include "markup/markup_conversion.h"

namespace {

bool isTriple(int32_t token) {
  return token == MarkupTokenPluginTriple || token == MarkupTokenBlockPluginTriple;
}

bool isBlockToken(int32_t token) {
  return token == MarkupTokenBlockPlugin || token == MarkupTokenBlockPluginTriple;
}

int closeAllLevels(MarkupConversion* c) {
  MARKUP_TRY(markupCloseStyles(c));
  MARKUP_TRY(closeMarkupItem(c, true));
  c->parse = MarkupStateBetweenBlocks;
  return 0;
}

// Makes the output written since `saved` the next source text; the column
// goes back to where it was, as the text is written again. Re-parsing is
// bounded: output that calls its plugin again without end answers 3.
int reparseFrom(MarkupConversion* c, int32_t saved, int32_t column) {
  if (--c->reparsesLeft < 0) return 3;
  MARKUP_TRY(reparseMarkupOutput(&c->st.src, &c->st.srcLen, &c->st, &c->copiedPrefix, saved));
  c->st.column = column;
  c->tok.blanks = MarkupRunMemo{};  // the text they measured is gone
  c->tok.equals = MarkupRunMemo{};
  return 0;
}

}  // namespace

int runMarkupPluginToken(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const int32_t token = c->tok.token;
  const bool triple = isTriple(token);
  const int k = findMarkupPlugin(st.src, st.srcLen, st.pos, triple, c->fmt);
  const bool blockPlugin = k >= 0 && (c->fmt->pluginTable[k].flags & MarkupPluginBlock) != 0;
  switch (c->parse) {
    case MarkupStateBetweenBlocks:
      if (k >= 0 && !blockPlugin) {
        MARKUP_TRY(markupSpanEvent(c, 0, 0, 1, "p"));
        MARKUP_TRY(writeMarkupWord(&st, c->fmt->paragraphBegin));
        c->paragraphStart = st.outLen;
        c->parse = MarkupStateText;
      }
      break;
    case MarkupStateLineStart:
      if (blockPlugin) {
        MARKUP_TRY(closeAllLevels(c));
      } else {
        MARKUP_TRY(markupWriteJoinSpace(c));
        c->parse = MarkupStateText;
      }
      break;
    case MarkupStateText:
      if (blockPlugin) MARKUP_TRY(closeAllLevels(c));
      break;
    default:
      break;
  }
  const int32_t saved = st.outLen, column = st.column;
  bool reparse = false;
  MARKUP_TRY(runMarkupPlugin(isBlockToken(token), triple, st.options, c->fmt, &st, &reparse));
  return reparse ? reparseFrom(c, saved, column) : 0;
}

int askMarkupLineHooks(MarkupConversion* c) {
  MarkupConverterState& st = c->st;
  const MarkupLineHookEntry* table = c->fmt->lineHookTable;
  if (table == nullptr || c->parse == MarkupStatePreLine || c->parse == MarkupStatePreLineStart ||
      (st.options & MarkupOptionNoPlugins) != 0 || st.pos < c->lineHookLimit)
    return 0;
  for (; table->hook != nullptr; table++) {
    const int32_t saved = st.outLen, column = st.column, before = st.pos;
    if (table->hook(st.src, st.srcLen, &st.pos, &st, table->data) == 0) continue;
    if (st.pos < before || st.pos > st.srcLen) st.pos = before;
    // A hook that claims success but neither reads nor writes is passed over,
    // or it would be asked again at the same place for ever.
    if (st.pos == before && st.outLen == saved) continue;
    c->lineHookLimit = st.outLen - saved;
    return reparseFrom(c, saved, column);
  }
  return 0;
}
