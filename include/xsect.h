/* xsect: cross-sectional analysis of slender composite beams.
 *
 * Every explicit argument is passed by address (4-byte signed integers,
 * 8-byte IEEE reals, arrays contiguous and column-major); the lengths of
 * the text arguments follow as 64-bit integers by value. A Fortran host
 * calls these with an ordinary external interface. The library keeps
 * process-global model data: calls from several threads take turns (one
 * process-wide lock), each with the results it gives alone; damping_input 1
 * switches damping on for the whole process.
 */
#ifndef XSECT_H
#define XSECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sectional analysis: mass properties and stiffness of a meshed section.
 * errmsg receives min(errmsg_len, 300) characters: all blanks on success,
 * else one message (cut to that length). The base name ends at its first
 * NUL or at its trailing blanks. The guide in docs/ describes every
 * argument, output, message and file. */
void constitutivemodeling_(
    const char* input_name,        /*  1 base name of every file of the call; not blank */
    const int* layer_flag,         /*  2 1 = elements refer to layers */
    const int* layer_material,     /*  3 (nlayer) material of each layer */
    double* layer_angle,           /*  4 (nlayer) ply angle, degrees; radians on return in layer mode */
    const int* ncol,               /*  5 columns of elem_angle */
    const int* nlayer,             /*  6 */
    const int* timoshenko_flag,    /*  7 */
    const int* curve_flag,         /*  8 */
    const int* oblique_flag,       /*  9 */
    const int* trapeze_flag,       /* 10 */
    const int* vlasov_flag,        /* 11 */
    const int* damping_input,      /* 12 1 = switch the damping counterparts on (for the process) */
    const double* curvature,       /* 13 (3) initial twist k1, curvatures k2, k3 */
    double* oblique,               /* 14 (3) oblique vector; (1,0,0) for a normal section */
    const int* nnode,              /* 15 */
    const int* nelem,              /* 16 */
    const int* nmate,              /* 17 */
    double* coord,                 /* 18 (nnode,2) x2, x3; renumbered in place */
    int* element,                  /* 19 (nelem,9) node slots; renumbered in place */
    double* elem_angle,            /* 20 (nelem,ncol) degrees; radians on return */
    const int* elem_id,            /* 21 (nelem) material or layer of each element */
    const double* mat_prop,        /* 22 (nmate,21) material constants */
    const int* mat_type,           /* 23 (nmate) 0 isotropic, 1 orthotropic, 2 anisotropic */
    const double* density,         /* 24 (nmate) */
    const double* mat_damping,     /* 25 (nmate) */
    const double* layer_damping,   /* 26 (nlayer) */
    double* mass_matrix,           /* 27 (6,6) */
    double* area,                  /* 28 */
    double* mass_center_x2,        /* 29 */
    double* mass_center_x3,        /* 30 */
    double* mass_matrix_mc,        /* 31 (6,6) about the mass centre */
    double* principal_inertia_1,   /* 32 */
    double* principal_inertia_2,   /* 33 */
    double* inertia_angle,         /* 34 degrees */
    double* centroid_x2,           /* 35 */
    double* centroid_x3,           /* 36 */
    double* Aee,                   /* 37 (4,4) classical stiffness */
    double* flex_classical,        /* 38 (4,4) */
    double* tension_center_x2,     /* 39 */
    double* tension_center_x3,     /* 40 */
    double* Aee_k,                 /* 41 (4,4) curvature-corrected stiffness */
    double* flex_curved,           /* 42 (4,4) */
    double* Aee_damp,              /* 43 (4,4) */
    double* tension_center_k_x2,   /* 44 */
    double* tension_center_k_x3,   /* 45 */
    double* ST,                    /* 46 (6,6) Timoshenko stiffness */
    double* flex_timoshenko,       /* 47 (6,6) */
    double* ST_damp,               /* 48 (6,6) */
    double* shear_center_x2,       /* 49 */
    double* shear_center_x3,       /* 50 */
    double* stiff_val,             /* 51 (5,5) Vlasov stiffness */
    double* flex_vlasov,           /* 52 (5,5) */
    double* stiff_val_damp,        /* 53 (5,5) */
    double* trapeze_1,             /* 54 (4,4) */
    double* trapeze_2,             /* 55 (4,4) */
    double* trapeze_3,             /* 56 (4,4) */
    double* trapeze_4,             /* 57 (4,4) */
    const int* thermal_flag,       /* 58 3 = thermoelastic analysis */
    const double* cte,             /* 59 (nmate,6) thermal expansion coefficients */
    double* temperature,           /* 60 (nnode) permuted in place when thermal */
    double* thermal_resultants,    /* 61 (4) */
    double* thermal_strain,        /* 62 (4) */
    char* errmsg,                  /* 63 message; at most 300 characters are written */
    int64_t input_name_len,        /* 64 length of input_name */
    int64_t errmsg_len);           /* 65 length of errmsg */

/* Recovery: three-dimensional displacements, strains and stresses of the
 * section from the files an analysis of the same mesh wrote under the same
 * base name, for one beam response; each model flag repeats the analysis's
 * or is left off. Outputs not computed keep the values passed. errmsg
 * receives min(errmsg_len, 300) characters, as in the analysis: all blanks
 * on success, else one message (cut to that length). The guide in docs/
 * describes every argument, output, message and file. */
void recovery_(
    const char* input_name,        /*  1 base name of the analysis files */
    const int* layer_flag,         /*  2 */
    const int* layer_material,     /*  3 (nlayer) */
    double* layer_angle,           /*  4 (nlayer) degrees; radians on return in layer mode */
    const int* ncol,               /*  5 columns of elem_angle */
    const int* nlayer,             /*  6 */
    const int* recover_flag,       /*  7 Timoshenko only: 0 exact recursion, 1 also corrects rotation, 2 linear */
    const int* timoshenko_flag,    /*  8 */
    const int* curve_flag,         /*  9 */
    const int* oblique_flag,       /* 10 */
    const int* vlasov_flag,        /* 11 1 = strain measures are inputs */
    const int* damping_input,      /* 12 */
    const double* curvature,       /* 13 (3) */
    double* oblique,               /* 14 (3) (1,0,0) for a normal section */
    const int* nnode,              /* 15 */
    const int* nelem,              /* 16 */
    const int* nmate,              /* 17 */
    double* coord,                 /* 18 (nnode,2) renumbered in place */
    int* element,                  /* 19 (nelem,9) renumbered in place */
    double* elem_angle,            /* 20 (nelem,ncol) degrees; radians on return */
    const int* elem_id,            /* 21 (nelem) */
    const double* mat_prop,        /* 22 (nmate,21) */
    const int* mat_type,           /* 23 (nmate) */
    const double* density,         /* 24 (nmate) */
    const double* mat_damping,     /* 25 (nmate) */
    const double* layer_damping,   /* 26 (nlayer) */
    const double* beam_disp,       /* 27 (3) u1, u2, u3 of the reference line */
    double* rotation,              /* 28 (3,3) direction cosines of the deformed triad */
    double* strain,                /* 29 (4) out; in for Vlasov */
    double* strain_d1,             /* 30 (4) */
    double* strain_d2,             /* 31 (4) */
    const double* load,            /* 32 (6) F1, F2, F3, M1, M2, M3 */
    const double* load_dist,       /* 33 (6) per unit length */
    const double* load_dist_d1,    /* 34 (6) */
    const double* load_dist_d2,    /* 35 (6) */
    double* node_disp,             /* 36 (nnode,5) x2, x3, U1, U2, U3 by host node */
    int* ngp_out,                  /* 37 rows filled in gp_result */
    int* nnod_out,                 /* 38 rows filled in nod_id and nod_result */
    double* gp_result,             /* 39 (9*nelem,26) per Gauss point */
    int* nod_id,                   /* 40 (9*nelem) host node of each nod_result row */
    double* nod_result,            /* 41 (9*nelem,26) per element node */
    double* elem_result,           /* 42 (nelem,24) element averages */
    const int* thermal_flag,       /* 43 3 = thermoelastic */
    const double* cte,             /* 44 (nmate,6) */
    double* temperature,           /* 45 (nnode) permuted in place when thermal */
    const double* load_dist_d3,    /* 46 (6) */
    double* strain_d3,             /* 47 (4) */
    char* errmsg,                  /* 48 message; at most 300 characters are written */
    int64_t input_name_len,        /* 49 */
    int64_t errmsg_len);           /* 50 length of errmsg */

#ifdef __cplusplus
}
#endif

#endif
