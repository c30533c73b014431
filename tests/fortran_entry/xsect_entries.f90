! The two entries of the library as a Fortran host declares them: ordinary
! external interfaces, the compiler passing the text lengths itself.
module xsect_entries
  implicit none
  interface
    subroutine constitutivemodeling(input_name, layer_flag, layer_material, layer_angle, ncol, nlayer, &
        timoshenko_flag, curve_flag, oblique_flag, trapeze_flag, vlasov_flag, damping_input, curvature, &
        oblique, nnode, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop, mat_type, density, &
        mat_damping, layer_damping, mass_matrix, area, xm2, xm3, mass_matrix_mc, pi1, pi2, inertia_angle, &
        xc2, xc3, aee, flex, xt2, xt3, aee_k, flex_k, aee_damp, xtk2, xtk3, st, flex_t, st_damp, xs2, xs3, &
        stiff_val, flex_v, stiff_val_damp, trap1, trap2, trap3, trap4, thermal_flag, cte, temperature, &
        thermal_resultants, thermal_strain, errmsg)
      character(len=*), intent(in) :: input_name
      integer(4), intent(in) :: layer_flag, layer_material(*), ncol, nlayer, timoshenko_flag, curve_flag, &
          oblique_flag, trapeze_flag, vlasov_flag, damping_input, nnode, nelem, nmate, elem_id(*), &
          mat_type(*), thermal_flag
      integer(4), intent(inout) :: element(nelem, 9)
      real(8), intent(inout) :: layer_angle(*), oblique(3), coord(nnode, 2), elem_angle(nelem, ncol), &
          temperature(*)
      real(8), intent(in) :: curvature(3), mat_prop(nmate, 21), density(*), mat_damping(*), &
          layer_damping(*), cte(nmate, 6)
      real(8), intent(inout) :: mass_matrix(6, 6), area, xm2, xm3, mass_matrix_mc(6, 6), pi1, pi2, &
          inertia_angle, xc2, xc3, aee(4, 4), flex(4, 4), xt2, xt3, aee_k(4, 4), flex_k(4, 4), &
          aee_damp(4, 4), xtk2, xtk3, st(6, 6), flex_t(6, 6), st_damp(6, 6), xs2, xs3, stiff_val(5, 5), &
          flex_v(5, 5), stiff_val_damp(5, 5), trap1(4, 4), trap2(4, 4), trap3(4, 4), trap4(4, 4), &
          thermal_resultants(4), thermal_strain(4)
      character(len=*), intent(out) :: errmsg
    end subroutine
    subroutine recovery(input_name, layer_flag, layer_material, layer_angle, ncol, nlayer, recover_flag, &
        timoshenko_flag, curve_flag, oblique_flag, vlasov_flag, damping_input, curvature, oblique, nnode, &
        nelem, nmate, coord, element, elem_angle, elem_id, mat_prop, mat_type, density, mat_damping, &
        layer_damping, beam_disp, rotation, strain, strain_d1, strain_d2, load, load_dist, load_dist_d1, &
        load_dist_d2, node_disp, ngp_out, nnod_out, gp_result, nod_id, nod_result, elem_result, &
        thermal_flag, cte, temperature, load_dist_d3, strain_d3, errmsg)
      character(len=*), intent(in) :: input_name
      integer(4), intent(in) :: layer_flag, layer_material(*), ncol, nlayer, recover_flag, timoshenko_flag, &
          curve_flag, oblique_flag, vlasov_flag, damping_input, nnode, nelem, nmate, elem_id(*), &
          mat_type(*), thermal_flag
      integer(4), intent(inout) :: element(nelem, 9)
      real(8), intent(inout) :: layer_angle(*), oblique(3), coord(nnode, 2), elem_angle(nelem, ncol), &
          temperature(*), rotation(3, 3), strain(4), strain_d1(4), strain_d2(4), strain_d3(4)
      real(8), intent(in) :: curvature(3), mat_prop(nmate, 21), density(*), mat_damping(*), &
          layer_damping(*), cte(nmate, 6), beam_disp(3), load(6), load_dist(6), load_dist_d1(6), &
          load_dist_d2(6), load_dist_d3(6)
      real(8), intent(inout) :: node_disp(nnode, 5), gp_result(9*nelem, 26), nod_result(9*nelem, 26), &
          elem_result(nelem, 24)
      integer(4), intent(inout) :: ngp_out, nnod_out, nod_id(9*nelem)
      character(len=*), intent(out) :: errmsg
    end subroutine
  end interface
end module xsect_entries
