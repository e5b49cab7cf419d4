-- users
SELECT id, name FROM users WHERE age > 21 AND name LIKE 'a%';
