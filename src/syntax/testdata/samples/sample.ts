interface User { name: string }
export const greet = (u: User): string => `hi ${u.name}`;
class A extends B { static readonly X = 1; }
