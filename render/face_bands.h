// The faces of a large surface by pixel row, for a depth scene drawn in
// bands: counted once when the bands are planned, so that each band's fill
// visits the faces that may reach its rows, in face order, instead of all
// of them. Memory is its own; when an allocation fails a record simply has
// no index and its faces are all visited, as without one.
#pragma once

#include <cstdint>

// Faces visited by the fills of banded scenes (on this thread): the work
// count that tests read to see that banding stays near linear.
inline thread_local int64_t bandedFaceVisits = 0;

struct FaceRowIndex {
  int32_t record;     // position of the face record in the display list
  int32_t faces;      // faces of the record
  int32_t firstRow;   // pixel row of key 1 (key 0 is every row above)
  int32_t rows;       // keys 1 .. rows; rows + 1 is every row below
  int32_t* top;       // per face: key of its first row
  int32_t* bottom;    // per face: key of its last row
  int32_t* byTop;     // face numbers in order of their first row, then number
  int32_t* active;    // faces that reached the last band, in face order
  int32_t* keyStart;  // room for the counts of the sort by first row
  uint64_t* joined;   // a bit a face: those joining a band, cleared after
  int32_t activeCount, entered;
  int32_t lastFirst;  // first row key of the last band asked for
};

struct FaceBands {
  FaceRowIndex* indexes;
  int32_t count, capacity;
};

void closeFaceBands(FaceBands* bands);

// The index of a record, or null.
FaceRowIndex* faceRowIndexOf(FaceBands* bands, int32_t record);

// Starts the index of a record's faces, rows keyed from firstRow over
// `rows` rows; null when memory is short. A face never given its rows is
// never visited (one that names no point of the record).
FaceRowIndex* startFaceRows(FaceBands* bands, int32_t record, int32_t faces, int32_t firstRow,
                            int32_t rows);
// Face f may paint rows ymin - reach to ymax + reach (its projected
// vertices' least and greatest y; not numbers for a face without a finite
// vertex, which every band visits).
void setFaceRows(FaceRowIndex* index, int32_t face, float ymin, float ymax, float reach);
// Orders the faces by their first row, once all are set.
void finishFaceRows(FaceRowIndex* index);

// The faces that may reach pixel rows first .. last, in increasing face
// number (a superset: the band's clip test still decides); their count.
// Bands are best asked for top to bottom: going back starts over.
int32_t facesOfRows(FaceRowIndex* index, int32_t first, int32_t last, const int32_t** faces);
