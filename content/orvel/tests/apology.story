# Breaking up, then sorry.
> hello
  fires greeting:p-greeted
> i want to break up
  within 3: state player-dumps got-dumped
silent 2
> i'm sorry
silent 2
