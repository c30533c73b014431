! A Fortran host of the sectional entry, calling it through the explicit
! interface of the xsect module (include/xsect.f90), so that the compiler
! checks the argument list: a 1.0 x 0.5 rectangle of two nine-node
! elements, one isotropic material. Checks the message is blank,
! EA = E*A, and that the .v0 file read back with plain unformatted reads
! holds the Poisson contraction as the extension warping and exactly the
! flexibility the entry returned; then the recovery of an axial force on the
! host's own mesh: the strain F/EA, s11 = F/A at every Gauss point and node
! row, the node rows naming the host's nodes; that a refused call writes an
! 80-character message and nothing past it; then a curved Timoshenko
! analysis of the same section, whose .v1, .v1S, .v20, .v21 and .v22 files
! are read the same way. The base name (first argument) is passed
! blank-padded, as Fortran hosts do.
program entry_host
  use xsect, only: constitutivemodeling, recovery
  implicit none

  integer(4), parameter :: nx = 2, nnode = (2*nx + 1)*3, nelem = nx, nmate = 1, ncol = 3, nsize = 3*nnode
  real(8), parameter :: b = 1.0d0, h = 0.5d0, e_mod = 10.0d0, nu = 0.3d0
  character(len=200) :: base
  character(len=300) :: errmsg
  character(len=96) :: buffer
  integer(4) :: element(nelem, 9), elem_id(nelem), mat_type(nmate), layer_material(1), i, j, ie, u, ios, fails
  real(8) :: coord(nnode, 2), elem_angle(nelem, ncol), mat_prop(nmate, 21), density(nmate), damping(nmate)
  real(8) :: layer_angle(1), layer_damping(1), curvature(3), oblique(3), cte(nmate, 6), temperature(nnode)
  real(8) :: mass(6, 6), mass_mc(6, 6), area, xm2, xm3, pi1, pi2, angle, xc2, xc3
  real(8) :: aee(4, 4), flex(4, 4), xt2, xt3, aee_k(4, 4), flex_k(4, 4), aee_d(4, 4), xtk2, xtk3
  real(8) :: st(6, 6), flex_t(6, 6), st_d(6, 6), xs2, xs3, sv(5, 5), fv(5, 5), svd(5, 5)
  real(8) :: trap(4, 4, 4), tres(4), tstr(4)
  real(8) :: v0(nsize, 4), flex_file(4, 4), flex6_file(6, 6), extra
  integer(8) :: fsize
  ! The recovery: the host's own mesh (the analysis renumbers its copy), an
  ! axial force and the outputs.
  real(8), parameter :: force = 2.0d0
  integer(4) :: host_element(nelem, 9), ngp, nnod, nod_id(9*nelem)
  real(8) :: host_coord(nnode, 2), beam_disp(3), rotation(3, 3), strain(4), strain_d(4, 3), load(6), zero6(6)
  real(8) :: node_disp(nnode, 5), gp(9*nelem, 26), nod(9*nelem, 26), el(nelem, 24)

  call get_command_argument(1, base)
  if (len_trim(base) == 0) base = 'fortran_entry_rect'

  ! Lattice of corners and mid-points, (2*nx+1) x 3, node (i, j) -> 1 + i + (2*nx+1)*j.
  do j = 0, 2
    do i = 0, 2*nx
      coord(node(i, j), 1) = -b/2 + b*i/(2*nx)
      coord(node(i, j), 2) = -h/2 + h*j/2
    end do
  end do
  do ie = 1, nelem
    i = 2*(ie - 1)
    element(ie, :) = [node(i, 0), node(i + 2, 0), node(i + 2, 2), node(i, 2), node(i + 1, 0), &
                      node(i + 2, 1), node(i + 1, 2), node(i, 1), node(i + 1, 1)]
  end do
  host_coord = coord
  host_element = element
  elem_id = 1
  elem_angle = 0
  mat_type = 0
  mat_prop = 0
  mat_prop(1, 1) = e_mod
  mat_prop(1, 2) = nu
  density = 1
  damping = 0
  cte = 0
  temperature = 0
  layer_material = 1
  layer_angle = 0
  layer_damping = 0
  curvature = 0
  oblique = [1.0d0, 0.0d0, 0.0d0]
  errmsg = repeat('#', 300)

  call constitutivemodeling(base, 0, layer_material, layer_angle, ncol, 1, 0, 0, 0, 0, 0, 0, curvature, &
      oblique, nnode, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop, mat_type, density, &
      damping, layer_damping, mass, area, xm2, xm3, mass_mc, pi1, pi2, angle, xc2, xc3, aee, flex, xt2, &
      xt3, aee_k, flex_k, aee_d, xtk2, xtk3, st, flex_t, st_d, xs2, xs3, sv, fv, svd, trap(:, :, 1), &
      trap(:, :, 2), trap(:, :, 3), trap(:, :, 4), 0, cte, temperature, tres, tstr, errmsg)

  fails = 0
  if (len_trim(errmsg) /= 0) then
    print '(a)', 'message not blank: '//trim(errmsg)
    error stop 1
  end if
  call check(abs(aee(1, 1) - e_mod*b*h) <= 1d-12*e_mod*b*h, 'EA = E*A')

  inquire (file=trim(base)//'.v0', size=fsize)
  call check(fsize == 32_8*nsize + 144, '.v0 size 32*nsize + 144')
  open (newunit=u, file=trim(base)//'.v0', form='unformatted', access='sequential', status='old', &
        action='read', iostat=ios)
  if (ios /= 0) then
    print '(a)', 'cannot open '//trim(base)//'.v0'
    error stop 1
  end if
  read (u) v0
  read (u) flex_file
  read (u, iostat=ios) extra
  close (u)
  call check(ios < 0, 'exactly two records')
  call check(all(flex_file == flex), 'flexibility bit for bit')
  ! Row block i is renumbered node i; the entry left its coordinates in row i.
  do i = 1, nnode
    call check(abs(v0(3*i - 2, 1)) <= 1d-12, 'no axial warping in extension')
    call check(abs(v0(3*i - 1, 1) + nu*coord(i, 1)) <= 1d-12, 'w2 = -nu x2')
    call check(abs(v0(3*i, 1) + nu*coord(i, 2)) <= 1d-12, 'w3 = -nu x3')
  end do

  coord = host_coord
  element = host_element
  elem_angle = 0
  beam_disp = 0
  rotation = 0
  do i = 1, 3
    rotation(i, i) = 1
  end do
  strain = -1
  strain_d = -1
  load = [force, 0.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0]
  zero6 = 0
  ngp = -1
  nnod = -1
  errmsg = repeat('#', 300)
  call recovery(base, 0, layer_material, layer_angle, ncol, 1, 0, 0, 0, 0, 0, 0, curvature, oblique, &
      nnode, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop, mat_type, density, damping, &
      layer_damping, beam_disp, rotation, strain, strain_d(:, 1), strain_d(:, 2), load, zero6, zero6, &
      zero6, node_disp, ngp, nnod, gp, nod_id, nod, el, 0, cte, temperature, zero6, strain_d(:, 3), errmsg)

  if (len_trim(errmsg) /= 0) then
    print '(a)', 'recovery message not blank: '//trim(errmsg)
    error stop 1
  end if
  call check(abs(strain(1) - force/(e_mod*b*h)) <= 1d-12*force/(e_mod*b*h), 'strain F/EA')
  call check(all(strain_d == -1), 'classical model leaves the derivatives alone')
  call check(ngp == 9*nelem .and. nnod == 9*nelem, 'nine rows per element')
  call check(all(abs(gp(1:ngp, 9) - force/(b*h)) <= 1d-12), 's11 = F/A at the Gauss points')
  call check(all(abs(nod(1:nnod, 9) - force/(b*h)) <= 1d-12), 's11 = F/A at the nodes')
  do i = 1, nnod
    call check(nod(i, 1) == host_coord(nod_id(i), 1) .and. nod(i, 2) == host_coord(nod_id(i), 2), &
               'node rows name the host''s nodes')
  end do
  do i = 1, nnode
    call check(node_disp(i, 1) == host_coord(i, 1) .and. node_disp(i, 2) == host_coord(i, 2), &
               'node_disp by host node')
  end do

  ! A refused call (two nodes) into an 80-character message: the message is
  ! written to that length and what follows it in memory is left alone.
  buffer = repeat('#', 96)
  call constitutivemodeling(base, 0, layer_material, layer_angle, ncol, 1, 0, 0, 0, 0, 0, 0, curvature, &
      oblique, 2, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop, mat_type, density, &
      damping, layer_damping, mass, area, xm2, xm3, mass_mc, pi1, pi2, angle, xc2, xc3, aee, flex, xt2, &
      xt3, aee_k, flex_k, aee_d, xtk2, xtk3, st, flex_t, st_d, xs2, xs3, sv, fv, svd, trap(:, :, 1), &
      trap(:, :, 2), trap(:, :, 3), trap(:, :, 4), 0, cte, temperature, tres, tstr, buffer(1:80))
  call check(buffer(1:80) == 'The mesh needs at least one element, three nodes and one material', &
             'message of a refused call')
  call check(buffer(81:96) == repeat('#', 16), 'nothing written past an 80-character message')

  ! Curved Timoshenko analysis: the refined result files.
  curvature = [0.05d0, 0.02d0, -0.01d0]
  call constitutivemodeling(trim(base)//'_refined', 0, layer_material, layer_angle, ncol, 1, 1, 1, 0, 0, 0, 0, &
      curvature, oblique, nnode, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop, mat_type, &
      density, damping, layer_damping, mass, area, xm2, xm3, mass_mc, pi1, pi2, angle, xc2, xc3, aee, flex, &
      xt2, xt3, aee_k, flex_k, aee_d, xtk2, xtk3, st, flex_t, st_d, xs2, xs3, sv, fv, svd, trap(:, :, 1), &
      trap(:, :, 2), trap(:, :, 3), trap(:, :, 4), 0, cte, temperature, tres, tstr, errmsg)
  if (len_trim(errmsg) /= 0) then
    print '(a)', 'refined: message not blank: '//trim(errmsg)
    error stop 1
  end if
  call read_refined('.v1', 4)
  call read_refined('.v1S', 6)
  call read_refined('.v20', 0)
  call read_refined('.v21', 0)
  call read_refined('.v22', 0)

  if (fails /= 0) error stop 1
  print '(a)', 'fortran host: all checks passed'

contains

  ! A warping record, then the 4x4 or 6x6 flexibility when n is 4 or 6.
  subroutine read_refined(suffix, n)
    character(len=*), intent(in) :: suffix
    integer(4), intent(in) :: n
    character(len=:), allocatable :: name
    integer(8) :: want
    name = trim(base)//'_refined'//suffix
    want = 32_8*nsize + 8
    if (n > 0) want = want + 8_8*n*n + 8
    inquire (file=name, size=fsize)
    call check(fsize == want, suffix//' size')
    open (newunit=u, file=name, form='unformatted', access='sequential', status='old', action='read', &
          iostat=ios)
    if (ios /= 0) then
      print '(a)', 'cannot open '//name
      error stop 1
    end if
    read (u) v0
    if (n == 4) then
      read (u) flex_file
      call check(all(flex_file == flex_k), suffix//' curved flexibility bit for bit')
    else if (n == 6) then
      read (u) flex6_file
      call check(all(flex6_file == flex_t), suffix//' Timoshenko flexibility bit for bit')
    end if
    read (u, iostat=ios) extra
    close (u)
    call check(ios < 0, suffix//' has no further record')
    call check(maxval(abs(v0)) > 0, suffix//' holds a solved field')
  end subroutine

  integer(4) function node(i, j)
    integer(4), intent(in) :: i, j
    node = 1 + i + (2*nx + 1)*j
  end function

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    if (.not. ok) then
      print '(a)', 'FAILED: '//what
      fails = fails + 1
    end if
  end subroutine

end program entry_host
