# Greeted, then left waiting: he greets back and then speaks into the silence.
> hello
  fires greeting:p-greeted
silent 10
  not outcome success
