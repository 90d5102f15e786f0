/*
 * Finds an instance's block in plot memory and renders its cells as text.
 */
#include "tools/nvx/list_option.h"

#include "records/display_list_text.h"
#include "records/plot_memory.h"

std::string instanceDisplayListText(KernelContext* kernel, int32_t instance) {
  double* cells = nullptr;
  int32_t count = 0;
  std::string text;
  // The cells and count are used only when the lookup succeeds.
  if (findPlotBlock(getPlotMemory(kernel), instance, &cells, &count))
    appendDisplayListText(cells, count, &text);
  return text;
}
