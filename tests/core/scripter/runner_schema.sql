create table t (id integer not null primary key, name varchar(60));
create table b (id integer not null primary key, data blob sub_type 0);
create table described (id integer, note varchar(100));
create exception described_error 'described';
create generator described_gen;
set term ^ ;
create procedure described_proc (p_in integer) returns (p_out integer) as
begin
  p_out = :p_in;
  suspend;
end^
set term ; ^
create domain described_domain as integer;
create trigger described_trigger for t before insert as begin end;
set term ^ ;
create function described_func (x integer) returns integer as
begin
  return x;
end^
set term ; ^
set term ^ ;
create trigger refuse_commit on transaction commit as
begin
  if (exists(select 1 from t where id = -1)) then exception described_error;
end^
set term ; ^
