> hello
  rule greet-bak
