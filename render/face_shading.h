// Flat shading of the faces of a surface record: how much light a face
// catches, and its colour from the record's colour data (RGB triples, colour
// values through the colour map, or its height) darkened by that share.
#pragma once

#include <cstdint>

#include "render/plot_items.h"

// The default material: ambient and diffuse shares.
constexpr double DefaultAmbient = 0.2;
constexpr double DefaultDiffuse = 0.8;

// The share of a face's full colour, 0 to 1. Without lights (null) 1;
// otherwise ambient + diffuse x (N . L) over the lights (six values each,
// the first three the direction) that fall on the face's visible side, N the
// unit normal of the points p0, p1, p2 (turned round for a back face).
// material: ambient and diffuse, or null for the default.
double faceShadingFactor(const double* material, const double* lights, int32_t lightCount,
                         const double* p0, const double* p1, const double* p2, bool front);

// The colour word (0xAABBGGRR, alpha 255) of the face with the three vertex
// numbers (inside the record's points) shaded by s: its RGB colour, or its
// colour value (or height, scaled to the record's z range) through the colour
// map (rows reds, greens, blues; rows below 1: grey levels).
uint32_t shadedFaceColour(const FaceLayout& layout, const int32_t* vertices, double s,
                          const double* map, int32_t rows);

// The plane of values (one a point) that shadedFaceColour reads at a face's
// vertices for the colour: the heights or the colour values; null for
// colours given by RGB or a single value.
const double* faceColourPlane(const FaceLayout& layout);
