/* A C host built against the installed library: one nine-node element of
 * 2 x 1, one isotropic material. Checks EA = E A on success and, with an
 * 80-character message buffer, the cut message of a refused call.
 * Argument: the base name of the files. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "xsect.h"

int main(int argc, char** argv) {
    const char* base = argc > 1 ? argv[1] : "host";
    /* The interface takes its scalars by address, so even the flags need variables; off and one
       serve for several arguments. */
    const int nnode = 9, nelem = 1, nmate = 1, ncol = 1, nlayer = 1, off = 0, one = 1;
    double coord[18];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            /* Node i + 3 j, counted from 0, runs fastest along x2. The first nine entries are x2 =
               -1, 0, 1 and the last nine x3 = -0.5, 0, 0.5, one column after the other. */
            coord[i + 3 * j] = -1.0 + i;     /* x2 */
            coord[9 + i + 3 * j] = -0.5 + 0.5 * j; /* x3 */
        }
    /* Node numbers start at 1: the corners counterclockwise, then the mid-side nodes from edge 1-3
       onwards, then the centre 5. */
    int element[9] = {1, 3, 9, 7, 2, 6, 8, 4, 5};
    double elem_angle[1] = {0.0}, mat_prop[21] = {70.0e9, 0.3}, density = 2700.0, damping = 0.0;
    double layer_angle = 0.0, layer_damping = 0.0, curvature[3] = {0, 0, 0}, oblique[3] = {1, 0, 0};
    double cte[6] = {0}, temperature[9] = {0};
    int mat_type = 0, elem_id = 1;
    double mass[36], mass_mc[36], area, mc[2], pi_[2], angle, cen[2], Aee[16], flex[16], tc[2];
    double Aee_k[16], flex_k[16], Aee_d[16], tck[2], ST[36], flex_t[36], ST_d[36], sc[2];
    double sv[25], fv[25], svd[25], trap[4][16], tres[4], tstr[4];
    char errmsg[300];

/* The two calls differ in the node count and the message buffer. The lengths of the two strings
   come last and are passed by value. */
#define CALL(nn, msg, len)                                                                          \
    constitutivemodeling_(base, &off, &one, &layer_angle, &ncol, &nlayer, &off, &off, &off, &off,    \
                          &off, &off, curvature, oblique, nn, &nelem, &nmate, coord, element,        \
                          elem_angle, &elem_id, mat_prop, &mat_type, &density, &damping,             \
                          &layer_damping, mass, &area, &mc[0], &mc[1], mass_mc, &pi_[0], &pi_[1],    \
                          &angle, &cen[0], &cen[1], Aee, flex, &tc[0], &tc[1], Aee_k, flex_k, Aee_d, \
                          &tck[0], &tck[1], ST, flex_t, ST_d, &sc[0], &sc[1], sv, fv, svd, trap[0],  \
                          trap[1], trap[2], trap[3], &off, cte, temperature, tres, tstr, msg,        \
                          (int64_t)strlen(base), len)

    CALL(&nnode, errmsg, 300);
    /* On success the whole buffer is blank. It has no terminating zero, so the printf limits the
       length itself. */
    for (int k = 0; k < 300; ++k)
        if (errmsg[k] != ' ') {
            printf("message not blank: %.300s\n", errmsg);
            return 1;
        }
    /* The area is 2 x 1, so EA = 1.4e11 and the tolerance is 0.14. */
    if (fabs(Aee[0] - 70.0e9 * 2.0) > 1e-12 * 70.0e9 * 2.0) {
        printf("EA = %g, not E A\n", Aee[0]);
        return 1;
    }

    /* Two nodes are below the minimum of three, so the call must be refused. */
    const int two = 2;
    char shorter[81];
    /* Element 80 lies just past the length passed on; the mark must survive the call. */
    shorter[80] = '#';
    CALL(&two, shorter, 80);
    const char* want = "The mesh needs at least one element, three nodes and one material";
    /* The wanted text has 65 characters and fits in the 80, so the cut cannot touch it. Comparing
       just this beginning leaves the rest of the message open. */
    if (strncmp(shorter, want, strlen(want)) != 0 || shorter[80] != '#') {
        printf("refused call: %.81s\n", shorter);
        return 1;
    }
    printf("C host against the installed library: all checks passed\n");
    return 0;
}
