! Unformatted sequential records, as the Fortran runtime writes and reads them.
!
! Usage: records write <values> <file>   writes the records below from <values>
!        records read <file> <output>    reads them back and lists what it got
!
! The records, in order:
!   1. real(8) a(5)      2. integer k(7)      3. real(8) m(3,4)
!   4. real(8) s(16)     5. an empty record   6. integer j(3)
!   7. real(8) b(10)
! <values>: one number per line, the 43 reals a, m, s, b as bit patterns
! (8-byte integers), then the 10 integers k, j.
! Reading takes only s(1:4) from record 4 and skips record 5; <output> lists,
! one per line, a, m, s(1:4), b as bit patterns, then k and j, then "EOF" when
! a further read meets the end of the file.
program records
  implicit none
  character(len=1024) :: mode, name1, name2
  real(8) :: a(5), m(3,4), s(16), b(10)
  integer :: k(7), j(3), u, v, ios, i
  integer(8) :: bits(43)

  call get_command_argument(1, mode)
  call get_command_argument(2, name1)
  call get_command_argument(3, name2)
  if (trim(mode) == 'write') then
    open(newunit=v, file=trim(name1), status='old', action='read')
    read(v, *) bits
    read(v, *) k, j
    close(v)
    a = transfer(bits(1:5), a)
    m = reshape(transfer(bits(6:17), a), [3, 4])
    s = transfer(bits(18:33), s)
    b = transfer(bits(34:43), b)
    open(newunit=u, file=trim(name2), form='unformatted', access='sequential', &
         status='replace', action='write')
    write(u) a
    write(u) k
    write(u) m
    write(u) s
    write(u)
    write(u) j
    write(u) b
    close(u)
  else
    s = 0
    open(newunit=u, file=trim(name1), form='unformatted', access='sequential', &
         status='old', action='read')
    read(u) a
    read(u) k
    read(u) m
    read(u) s(1:4)
    read(u)
    read(u) j
    read(u) b
    read(u, iostat=ios) i
    close(u)
    open(newunit=v, file=trim(name2), status='replace', action='write')
    write(v, '(i0)') transfer(a, bits(1:5))
    write(v, '(i0)') transfer(m, bits(1:12))
    write(v, '(i0)') transfer(s(1:4), bits(1:4))
    write(v, '(i0)') transfer(b, bits(1:10))
    write(v, '(i0)') k, j
    if (ios < 0) write(v, '(a)') 'EOF'
    close(v)
  end if
end program records
