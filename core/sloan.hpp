// Sloan's profile-reducing node renumbering.
#pragma once

#include <cstdint>

#include "array.hpp"
#include "text.hpp"

namespace sloan {

// Turns the element table into a packed node graph and numbers its nodes for a small profile.
// optimizemesh builds the graph, with 1-based positions and nnode + 1 starts, and hands it to
// label_, which runs several start nodes and keeps the smallest profile. Failure shows only in
// errmsg; new_num must be contiguous.
void optimizemesh(int nnode, int nelem, int nslot, xs::Mat<const int> element,
                  xs::Vec<int> new_num, int& profile, xs::Text errmsg);

}  // namespace sloan

// Stand-alone routines with the Fortran calling convention (by address).
extern "C" {
void label_(const int* nnode, const int* adjacency_length, const int* adjacency,
            const int* adjacency_start, int* new_num, int* profile, char* errmsg,
            std::int64_t errmsg_len);
void diamtr_(const int* nnode, const int* adjacency_length, const int* adjacency,
             const int* adjacency_start, int* mask, int* level_list, int* start_node,
             int* component_size);
void rootls_(const int* nnode, const int* root, const int* width_limit, const int* adjacency_length,
             const int* adjacency, const int* adjacency_start, int* mask, int* level_list,
             int* level_start, int* depth, int* width);
// node_status brings in distances from the end node and leaves with new numbers, counted on from
// last_number; queue brings in the component's nodes and is overwritten.
void number_(const int* nnode, const int* component_size, const int* start_node, int* last_number,
             const int* adjacency_length, const int* adjacency, const int* adjacency_start,
             int* node_status, int* queue);
void profil_(const int* nnode, const int* numbering, const int* adjacency_length,
             const int* adjacency, const int* adjacency_start, int* profile);
// key is indexed by node, not by list position; equal keys keep their order.
void isorti_(const int* list_length, int* node_list, const int* key_length, const int* key);
}
