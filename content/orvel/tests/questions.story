# The player asks him questions.
> hello
  fires greeting:p-greeted
  rule greet-back
> how are you?
silent 2
> what did you do today?
silent 2
  not outcome failure
