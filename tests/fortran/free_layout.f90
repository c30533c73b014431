! Writes what list-directed output makes of given values.
!
! Usage: free_layout <input> <output>
! Input lines:
!   I <value>            a 4-byte integer
!   R <bits>             an 8-byte real, given by its bit pattern (8-byte integer)
!   M <shape>            one write of several items into a 300-character
!                        internal buffer; <shape> lists the items' kinds
!                        (I, R or T) and the items follow, one per line,
!                        texts as "T <length> <text>" (exactly <length> characters)
! Output: one line per single item, as write(unit,*) gives it; for M, the
! whole 300-character buffer.
program free_layout
  implicit none
  character(len=1024) :: inname, outname, line
  character(len=300) :: buf
  character(len=16) :: shape
  character(len=200) :: texts(4)
  integer :: tlen(4), ints(4), nt, ni, nr, k, ios, fin, fout, ivalue, pos
  integer(8) :: bits
  real(8) :: reals(4), rvalue

  call get_command_argument(1, inname)
  call get_command_argument(2, outname)
  open(newunit=fin, file=trim(inname), status='old', action='read')
  open(newunit=fout, file=trim(outname), status='replace', action='write', recl=4096)
  do
    read(fin, '(a)', iostat=ios) line
    if (ios /= 0) exit
    select case (line(1:1))
    case ('I')
      read(line(2:), *) ivalue
      write(fout, *) ivalue
    case ('R')
      read(line(2:), *) bits
      rvalue = transfer(bits, rvalue)
      write(fout, *) rvalue
    case ('M')
      shape = adjustl(line(2:))
      ni = 0; nr = 0; nt = 0
      do k = 1, len_trim(shape)
        read(fin, '(a)') line
        select case (shape(k:k))
        case ('I')
          ni = ni + 1
          read(line(2:), *) ints(ni)
        case ('R')
          nr = nr + 1
          read(line(2:), *) bits
          reals(nr) = transfer(bits, rvalue)
        case ('T')
          nt = nt + 1
          read(line(2:), *) tlen(nt)
          pos = index(line(3:), ' ') + 3
          texts(nt) = line(pos:pos + tlen(nt) - 1)
        end select
      end do
      select case (trim(shape))
      case ('IR')
        write(buf, *) ints(1), reals(1)
      case ('RI')
        write(buf, *) reals(1), ints(1)
      case ('II')
        write(buf, *) ints(1), ints(2)
      case ('RR')
        write(buf, *) reals(1), reals(2)
      case ('TT')
        write(buf, *) texts(1)(1:tlen(1)), texts(2)(1:tlen(2))
      case ('TI')
        write(buf, *) texts(1)(1:tlen(1)), ints(1)
      case ('IT')
        write(buf, *) ints(1), texts(1)(1:tlen(1))
      case ('TIT')
        write(buf, *) texts(1)(1:tlen(1)), ints(1), texts(2)(1:tlen(2))
      case ('TITR')
        write(buf, *) texts(1)(1:tlen(1)), ints(1), texts(2)(1:tlen(2)), reals(1)
      case ('TTIRT')
        write(buf, *) texts(1)(1:tlen(1)), texts(2)(1:tlen(2)), ints(1), reals(1), &
                      texts(3)(1:tlen(3))
      case default
        buf = 'unsupported shape ' // shape
      end select
      write(fout, '(a)') buf
    end select
  end do
  close(fin)
  close(fout)
end program free_layout
