# The player asks him questions.
> hello
  fires greeting:p-greeted
> how are you?
silent 2
> what did you do today?
silent 2
  not outcome failure
