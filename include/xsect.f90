! xsect: the explicit interfaces of the library's entries for Fortran hosts.
!
! Compile this file with the host's own compiler (module files differ from
! compiler to compiler) and "use xsect": the compiler then checks the number,
! types, kinds and ranks of the arguments of every call. The entries keep the
! ordinary Fortran calling convention: every argument by address, the lengths
! of the two texts passed by the compiler after them. The guide in docs/
! describes every argument.
module xsect
  implicit none
  private
  public :: constitutivemodeling, recovery

  interface
    ! Sectional analysis: mass properties, classical stiffness, flexibility
    ! and centres of a meshed section; input_name is the base name of the
    ! files, errmsg comes back blank on success.
    subroutine constitutivemodeling(input_name, layer_flag, layer_material, layer_angle, ncol, nlayer, &
        timoshenko_flag, curve_flag, oblique_flag, trapeze_flag, vlasov_flag, damping_input, curvature, &
        oblique, nnode, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop, mat_type, density, &
        mat_damping, layer_damping, mass_matrix, area, mass_center_x2, mass_center_x3, mass_matrix_mc, &
        principal_inertia_1, principal_inertia_2, inertia_angle, centroid_x2, centroid_x3, aee, &
        flex_classical, tension_center_x2, tension_center_x3, aee_k, flex_curved, aee_damp, &
        tension_center_k_x2, tension_center_k_x3, st, flex_timoshenko, st_damp, shear_center_x2, &
        shear_center_x3, stiff_val, flex_vlasov, stiff_val_damp, trapeze_1, trapeze_2, trapeze_3, &
        trapeze_4, thermal_flag, cte, temperature, thermal_resultants, thermal_strain, errmsg)
      character(len=*), intent(in) :: input_name
      integer(4), intent(in) :: layer_flag
      integer(4), intent(in) :: layer_material(*)       ! (nlayer)
      real(8), intent(inout) :: layer_angle(*)          ! (nlayer) degrees; radians in layer mode
      integer(4), intent(in) :: ncol, nlayer
      integer(4), intent(in) :: timoshenko_flag, curve_flag, oblique_flag, trapeze_flag, vlasov_flag
      integer(4), intent(in) :: damping_input
      real(8), intent(in) :: curvature(3)
      real(8), intent(inout) :: oblique(3)
      integer(4), intent(in) :: nnode, nelem, nmate
      real(8), intent(inout) :: coord(nnode, 2)         ! renumbered in place
      integer(4), intent(inout) :: element(nelem, 9)    ! renumbered in place
      real(8), intent(inout) :: elem_angle(nelem, ncol) ! degrees; radians on return
      integer(4), intent(in) :: elem_id(nelem)
      real(8), intent(in) :: mat_prop(nmate, 21)
      integer(4), intent(in) :: mat_type(nmate)
      real(8), intent(in) :: density(nmate), mat_damping(nmate)
      real(8), intent(in) :: layer_damping(*)           ! (nlayer)
      ! Outputs: written when their stage runs, otherwise left as passed.
      real(8), intent(inout) :: mass_matrix(6, 6), area, mass_center_x2, mass_center_x3
      real(8), intent(inout) :: mass_matrix_mc(6, 6), principal_inertia_1, principal_inertia_2
      real(8), intent(inout) :: inertia_angle, centroid_x2, centroid_x3
      real(8), intent(inout) :: aee(4, 4), flex_classical(4, 4), tension_center_x2, tension_center_x3
      real(8), intent(inout) :: aee_k(4, 4), flex_curved(4, 4), aee_damp(4, 4)
      real(8), intent(inout) :: tension_center_k_x2, tension_center_k_x3
      real(8), intent(inout) :: st(6, 6), flex_timoshenko(6, 6), st_damp(6, 6)
      real(8), intent(inout) :: shear_center_x2, shear_center_x3
      real(8), intent(inout) :: stiff_val(5, 5), flex_vlasov(5, 5), stiff_val_damp(5, 5)
      real(8), intent(inout) :: trapeze_1(4, 4), trapeze_2(4, 4), trapeze_3(4, 4), trapeze_4(4, 4)
      integer(4), intent(in) :: thermal_flag
      real(8), intent(in) :: cte(nmate, 6)
      real(8), intent(inout) :: temperature(*)          ! (nnode) permuted in place when thermal
      real(8), intent(inout) :: thermal_resultants(4), thermal_strain(4)
      character(len=*), intent(inout) :: errmsg         ! at most 300 characters are written
    end subroutine constitutivemodeling

    ! Recovery: the three-dimensional displacements, strains and stresses of
    ! the section from the result files of an analysis of the same mesh under
    ! the same base name (each model flag the analysis's, or 0 to leave that
    ! model out), and the beam's response at one point.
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
      character(len=*), intent(inout) :: errmsg         ! at most 300 characters are written
    end subroutine recovery
  end interface

end module xsect
