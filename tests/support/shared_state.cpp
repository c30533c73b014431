/*
 * Asks the shared arrays one by one whether they hold storage and gathers the names of those that
 * do, in the order of the checks. It only reads the global state, so a test can call it between
 * entries without disturbing them.
 */
#include "shared_state.hpp"

#include "TavoInternalData.hpp"

namespace xstest {

std::vector<std::string> allocated_shared_arrays() {
    namespace id = internaldata;
    std::vector<std::string> names;
    // Generic, so arrays of different types fit one check. A new shared array needs its own line
    // below, or it goes unreported.
    auto check = [&](const char* name, const auto& a) {
        if (a.allocated()) names.push_back(name);
    };
    check("constr", id::constr);
    check("material_matrix", id::material_matrix);
    check("cte_matrix", id::cte_matrix);
    check("new_num", id::new_num);
    check("skyline", id::skyline);
    check("diagonal", id::diagonal);
    check("e", id::e);
    check("dhe", id::dhe);
    check("dc", id::dc);
    check("dhe_damp", id::dhe_damp);
    check("alphah", id::alphah);
    check("psi_cl", id::psi_cl);
    check("dre", id::dre);
    check("dhrv0", id::dhrv0);
    check("e1v0", id::e1v0);
    check("dre_2", id::dre_2);
    check("dhe_1", id::dhe_1);
    check("dhe_2", id::dhe_2);
    check("dle", id::dle);
    check("dhlv0", id::dhlv0);
    check("dhltv0", id::dhltv0);
    check("dle_damp", id::dle_damp);
    check("dhlv0_damp", id::dhlv0_damp);
    check("dhltv0_damp", id::dhltv0_damp);
    check("d2t", id::d2t);
    check("d0c", id::d0c);
    check("d0l", id::d0l);
    check("d1c", id::d1c);
    check("d1l", id::d1l);
    return names;
}

}  // namespace xstest
