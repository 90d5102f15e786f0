// Least-cost assignment: the row minima when they differ, else the
// Hungarian method.
#include "numerics/analysis/least_cost_assignment.h"

#include <cmath>

namespace {

// Where every row's cheapest column is a different one, that choice is the
// assignment of least total cost (no row can do better). False when two
// rows share their cheapest column. taken: columns doubles.
bool assignRowMinima(int rows, int columns, const double* cost, double* taken, double* assignment) {
  for (int k = 0; k < columns; k++) taken[k] = 0;
  for (int j = 0; j < rows; j++) {
    const double* row = cost + int64_t(j) * columns;
    int best = 0;
    for (int k = 1; k < columns; k++)
      if (row[k] < row[best]) best = k;
    if (taken[best] != 0) return false;
    taken[best] = 1;
    assignment[j] = best;
  }
  return true;
}

// The Hungarian method: rows are added one by one along a shortest
// augmenting path in the reduced costs.
void assignByPotentials(int rows, int columns, const double* cost, double* work,
                        double* assignment) {
  double* u = work;                   // rows + 1 row potentials
  double* v = u + rows + 1;           // columns + 1 column potentials
  double* owner = v + columns + 1;    // the row (from 1) holding column j, 0 none
  double* way = owner + columns + 1;  // the column before j on the augmenting path
  double* least = way + columns + 1;  // the smallest reduced cost reaching column j
  double* visited = least + columns + 1;
  for (int k = 0; k <= rows; k++) u[k] = 0;
  for (int k = 0; k <= columns; k++) v[k] = owner[k] = way[k] = 0;
  for (int row = 1; row <= rows; row++) {
    owner[0] = row;
    int column = 0;
    for (int k = 0; k <= columns; k++) least[k] = INFINITY, visited[k] = 0;
    do {
      visited[column] = 1;
      const int r = int(owner[column]);
      double delta = INFINITY;
      int next = 0;
      for (int k = 1; k <= columns; k++) {
        if (visited[k] != 0) continue;
        const double reduced = cost[int64_t(r - 1) * columns + k - 1] - u[r] - v[k];
        if (reduced < least[k]) least[k] = reduced, way[k] = column;
        if (least[k] < delta) delta = least[k], next = k;
      }
      for (int k = 0; k <= columns; k++) {
        if (visited[k] != 0) {
          u[int(owner[k])] += delta;
          v[k] -= delta;
        } else {
          least[k] -= delta;
        }
      }
      column = next;
    } while (owner[column] != 0);
    do {
      const int before = int(way[column]);
      owner[column] = owner[before];
      column = before;
    } while (column != 0);
  }
  for (int k = 1; k <= columns; k++)
    if (owner[k] != 0) assignment[int(owner[k]) - 1] = k - 1;
}

}  // namespace

void findLeastCostAssignment(int rows, int columns, const double* cost, double* work,
                             double* assignment) {
  if (!assignRowMinima(rows, columns, cost, work, assignment))
    assignByPotentials(rows, columns, cost, work, assignment);
}
