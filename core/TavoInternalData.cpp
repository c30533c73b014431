/*
 * Gives the process-wide model data its one definition; the header declares the same names extern.
 * The counters, flags and scalars start at zero, and the allocatable arrays get their sizes
 * elsewhere. Values stay until something overwrites them, so whoever starts an element or an
 * analysis must set what it reads.
 */
#include "TavoInternalData.hpp"

namespace internaldata {

int nsize = 0;
Alloc<int, 2> constr;
Alloc<double, 3> material_matrix;
Alloc<double, 2> cte_matrix;
Alloc<int, 1> new_num;
Alloc<int, 1> skyline;
Alloc<std::int64_t, 1> diagonal;
// Kept in 64 bits because it counts skyline entries: 100,000 columns with a mean height of 30,000
// give 3,000,000,000, beyond a 32-bit int.
std::int64_t nlength = 0;

Fixed<int, 9> node;
int node_elem = 0;
Fixed<double, 9, 2> loc_coord;
Fixed<double, 9> loc_temp;
double rho = 0;
double gei = 0;
Fixed<double, 6, 6> dmate;
Fixed<double, 6> ctemate;
Fixed<double, 3, 3> dir_cos;
Fixed<double, 6, 6> d;
Fixed<double, 6> cteg;
int in_flag = 0;
Fixed<double, 9> theta;
Fixed<int, 27> g;
int ndof_elem = 0;

Alloc<double, 1> e;
Alloc<double, 2> dhe;
Alloc<double, 2> dc;
Alloc<double, 2> dhe_damp;
Alloc<double, 1> alphah;
Fixed<double, 4, 4> dee;
Fixed<double, 4, 4> dee_damp;
Fixed<double, 4> alphae;
Fixed<double, 3> centroid;
double psitdcval1 = 0;
double psitdcval2 = 0;
Alloc<double, 2> psi_cl;
Fixed<double, 4, 4> dctpsi;
Fixed<int, 4> constraint_dof;

Alloc<double, 2> dre, dhrv0, e1v0, dre_2;
Alloc<double, 2> dhe_1, dhe_2;
Fixed<double, 4, 4> v0drrv0;
Fixed<double, 4, 4> v0e2v0, v0dhr2v0;
Alloc<double, 2> dle, dhlv0, dhltv0;
Alloc<double, 2> dle_damp, dhlv0_damp, dhltv0_damp;
Fixed<double, 4, 4> v0dllv0;
Fixed<double, 4, 4> v0dllv0_damp;
Fixed<double, 4, 4> v0drlv0, dle2v0;
Fixed<double, 4, 4> v0dhl2v0;
Fixed<double, 4, 4> bs, cs, ds;
Fixed<double, 4, 4> bs_damp, cs_damp, ds_damp;
Alloc<double, 2> d2t;
Alloc<double, 2> d0c, d0l, d1c, d1l;

}  // namespace internaldata
