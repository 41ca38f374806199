# The player says goodbye and leaves without breaking up: no success.
> hi
  fires greeting:p-greeted
> i have to go
silent 2
> bye
silent 4
  not outcome success
