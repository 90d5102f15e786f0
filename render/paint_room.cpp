#include "render/paint_room.h"

#include <algorithm>

#include "kernel/base/kernel_status.h"
#include "kernel/growth_request.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "records/subplot_record.h"
#include "render/depth_bands.h"
#include "render/depth_scene.h"
#include "render/plot_items.h"

namespace {

// The room one section needs: projection cells, and depth-scene items when
// the subplot is 3-D.
struct SectionNeed {
  int64_t projected = 0;
  int64_t items = 0;
  int64_t slots = 0;  // drawn in bands: every record's projection kept
};

int64_t countCell(double v, int64_t limit) { return v >= 0 && v <= double(limit) ? int64_t(v) : 0; }

void addRecordNeed(const double* p, int32_t length, int32_t kind, bool is3d, SectionNeed* need) {
  if (is3d) {
    const int64_t slot = recordSlotCells(p, length, kind);
    if (slot > 0) need->slots += ProjectionSlotHeader + slot;
  }
  switch (kind) {
    case DisplayItemKindPlot:
    case DisplayItemKindCurve:
    case DisplayItemKindArea:
    case DisplayItemKindPlot3: {
      // Payload value 9 is the point count: x and y projected, z in 3-D,
      // where each point may give a segment, a marker and a stem.
      const int64_t n = length >= 9 ? countCell(p[8], length) : 0;
      need->projected = std::max(need->projected, (is3d ? 3 : 2) * n);
      if (is3d) need->items += 3 * n;
      return;
    }
    case DisplayItemKindPolygon3: {
      FaceLayout layout;
      if (!is3d || !readFaceLayout(p, length, &layout)) return;
      need->projected =
          std::max(need->projected, 3 * int64_t(layout.points) + 6 * int64_t(layout.perFace) + 1);
      need->items += int64_t(layout.faces) * std::max(layout.perFace - 2, 1);
      return;
    }
    default:
      // Texts at points, 3-D lines and the like: a few primitives each.
      if (is3d) need->items += 2 + length / 4;
      return;
  }
}

int64_t sectionCells(const SectionNeed& need) {
  if (need.items == 0) return need.projected;
  if (need.items > DepthBandItems) {
    // Drawn in bands of rows: every record's projected points, the
    // formulas' room and one band's scene, in proportion to the records
    // however many faces there are.
    return need.slots + DepthBandFormulaCells + (DepthBandBytes + 7) / 8;
  }
  // One scene in the upper half; the ordering splits primitives that cross:
  // a quarter more for those.
  const int64_t sceneBytes =
      int64_t(sizeof(DepthScene)) + 8 + (need.items + need.items / 4 + 16) * DepthSceneBytesPerItem;
  return 2 * std::max(need.projected, (sceneBytes + 7) / 8);
}

bool isSectionMarker(const double* list, int32_t at) {
  return getDisplayRecordKind(list, at) == DisplayItemKindSectionMarker;
}

// Calls visit(payload, cells, kind) for each record from `at` on up to the
// next section marker (or the first whose length is broken); returns where
// it stopped.
template <class Visit>
int32_t forEachRecord(const double* list, int32_t length, int32_t at, Visit visit) {
  for (; at >= 0 && int64_t(at) + DisplayHeaderCells <= length;
       at = nextDisplayRecord(list, length, at)) {
    const double cells = list[at + DisplayCellLength];
    if (!(cells >= 0 && cells <= length - at - DisplayHeaderCells)) return length;
    if (isSectionMarker(list, at)) return at;
    visit(list + at + DisplayCellPayload, int32_t(cells), getDisplayRecordKind(list, at));
  }
  return length;
}

}  // namespace

int64_t sectionProjectionCells(const double* list, int32_t length, int32_t marker, bool is3d) {
  SectionNeed need;
  const int32_t first = nextDisplayRecord(list, length, marker);
  forEachRecord(list, length, first, [&](const double* p, int32_t cells, int32_t kind) {
    addRecordNeed(p, cells, kind, is3d, &need);
  });
  return need.projected;
}

int64_t sectionSlotCells(const double* list, int32_t length, int32_t marker) {
  SectionNeed need;
  const int32_t first = nextDisplayRecord(list, length, marker);
  forEachRecord(list, length, first, [&](const double* p, int32_t cells, int32_t kind) {
    addRecordNeed(p, cells, kind, true, &need);
  });
  return need.slots;
}

int64_t paintScratchCells(const double* list, int32_t length, const InstanceRecord* record) {
  int64_t most = 0;
  bool is3d = false;
  for (int32_t at = 0; at >= 0 && at < length;) {
    SectionNeed need;
    at = forEachRecord(list, length, at, [&](const double* p, int32_t cells, int32_t kind) {
      addRecordNeed(p, cells, kind, is3d, &need);
    });
    most = std::max(most, sectionCells(need));
    if (at >= length) break;
    // A section marker: its subplot decides whether the section is 3-D.
    const double* p = list + at + DisplayCellPayload;
    const double index = list[at + DisplayCellLength] >= 1 ? p[0] : -1;
    is3d = index >= 0 && index < InstanceSubplotCapacity &&
           isSubplot3d(&record->subplots[int32_t(index)]);
    at = nextDisplayRecord(list, length, at);
  }
  return most;
}

int reservePaintRoom(KernelHandle* h, int32_t instance) {
  return runWithGrowth(h, [h, instance]() -> int {
    KernelContext* k = h->kernel;
    // Without a device that draws lines nothing is painted: no room needed.
    if (k->drawingInterface == nullptr || k->drawingInterface->drawPolyline == nullptr) return 0;
    const InstanceRecord* record = findInstanceRecord(k, instance);
    PlotMemory* memory = getPlotMemory(k);
    double* list = nullptr;
    int32_t cells = 0;
    if (record == nullptr || !findPlotBlock(memory, instance, &list, &cells)) return 0;
    const int64_t wanted = paintScratchCells(list, cells, record);
    void* address = nullptr;
    int64_t bytes = 0;
    getPlotScratchSpace(memory, &address, &bytes);
    return bytes / 8 >= wanted ? 0 : KernelErrorPlotOverflow;
  });
}
