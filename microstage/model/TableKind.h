#pragma once
// The three record tables of a project.

enum class TableKind { Coordinates, Distances, Angles };

inline constexpr TableKind AllTableKinds[] = {TableKind::Coordinates, TableKind::Distances,
                                              TableKind::Angles};
